#pragma once
// CPU kernel of the elastic wall collisions of inertial particles and the facet geometry it
// uses. Each particle is tested against the marked wall facets of the element that held it at
// the last point search; at every facet it crossed during the step its position is mirrored at
// the facet's plane and the wall-normal component of its velocity and of every vector that
// carries its time history is reversed. No restitution, no friction, no communication.
//
// The wall facet mask has 2*gdim entries per local element: facet f (from 0) of element e at
// f + 2*gdim*e, nonzero for a wall facet. A facet's plane passes through its reference point,
// the facet point (i, j, k) with the in-facet indices (lx - 1)/2, (ly - 1)/2, (lz - 1)/2 (the
// middle point, or the one just before the middle), with the element's outward unit normal
// there; positive distances lie beyond the wall.
#include <cstdint>
#include <vector>

#include "lpt/lpt_vec3.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class mesh_t;
class particles_t;
class vector_t;

/// The reference point of facet f (from 0) of element e: its coordinates in xc, yc, zc;
/// (0, 0, 0) for a facet outside 0..5.
lpt_vec3 wall_facet_center(const double* xc, const double* yc, const double* zc, int32_t lx,
                           int32_t ly, int32_t lz, int32_t e, int32_t f);
/// The normal at the reference point, through coef_t::get_normal; zero outside 0..5.
lpt_vec3 wall_facet_normal(const coef_t& coef, int32_t lx, int32_t ly, int32_t lz, int32_t e,
                           int32_t f);
/// (nrm/|nrm|) . (p - c); -1.7976931348623157e308 when |nrm| is at most the double epsilon.
double signed_plane_distance(const lpt_vec3& p, const lpt_vec3& c, const lpt_vec3& nrm);
/// Mirrors the sphere of radius r at p through the plane when it penetrates it: with
/// pen = n . (p - c) + r > 0, p -= 2 pen n.
void reflect_position(lpt_vec3& p, const lpt_vec3& c, const lpt_vec3& nrm, double r);
/// Reverses the component of vec along nrm (nothing when |nrm| is at most the epsilon).
void reflect_vector(lpt_vec3& vec, const lpt_vec3& nrm);
void reflect_vector_components(double& vx, double& vy, double& vz, const lpt_vec3& nrm);
/// Whether the particle of radius r that moved from p_old to p_new hit wall facet f of
/// element e: the facet is marked and has a normal, the particle's surface reaches beyond the
/// plane by more than 1e-8 and it moved outward by more than 1e-8.
bool wall_facet_is_hit(const std::vector<uint8_t>& wall_facet_mask, const double* xc,
                       const double* yc, const double* zc, int32_t lx, int32_t ly, int32_t lz,
                       const coef_t& coef, const lpt_vec3& p_old, const lpt_vec3& p_new, double r,
                       int32_t e, int32_t f, int32_t gdim);

/// The collision kernel over particles 0 .. n-1 of p. el_list[i] is the local element (from
/// 0) of particle i, -1 for none (such a particle, or one beyond the local elements, is
/// passed over). Reflects the positions, the velocities, u/v/w_start (the step's position
/// right-hand side), the accelerations and the history levels nlag reaches (dx/ax _lag1 from
/// nlag 1, _lag2 from nlag 2); x/y/z_start are the positions at the start of the step.
void lpt_handle_elastic_wall_collisions_cpu(const mesh_t& msh, const dofmap_t& dof,
                                            const coef_t& coef,
                                            const std::vector<uint8_t>& wall_facet_mask,
                                            const int32_t* el_list, const vector_t& x_start,
                                            const vector_t& y_start, const vector_t& z_start,
                                            particles_t& p, vector_t& u_start, vector_t& v_start,
                                            vector_t& w_start, int32_t nlag, int32_t n);

}  // namespace vork
