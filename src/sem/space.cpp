#include "sem/space.hpp"
