#include "simulation_components/stats_quant.hpp"
