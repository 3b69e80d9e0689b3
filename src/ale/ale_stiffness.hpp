#pragma once
// The mesh stiffness of the base-shape solve: h1 = 1 + the largest contribution of any body,
// a body's contribution being its gain times a decay profile of its distance (cheap distance
// from its surface, or from a centre or axis). Collective: every rank computes the same
// bodies in the same order.
namespace vork {

class coef_t;
struct ale_config_t;

/// coef.h1 = the stiffness, coef.h2 = 0, coef.ifh2 off. Logs " Start: cheap dist
/// calculation for body '<name>'" and the timing of each "cheap_dist" body, then " ". A
/// stiffness type other than "built-in" stops with "ALE Manager: Unknown stiffness type"
/// (after the distances).
void compute_stiffness_ale(coef_t& coef, const ale_config_t& config);

}  // namespace vork
