// The analysis modules and file commands this program is built with.
#include "app/modules.hpp"

#include "elements/continuum/plane_module.hpp"
#include "elements/continuum/shell_module.hpp"
#include "elements/continuum/solid_module.hpp"
#include "elements/line/beam_module.hpp"
#include "elements/line/beamx_module.hpp"
#include "elements/line/bound.hpp"
#include "elements/line/truss.hpp"
#include "input/input_module.hpp"
#include "job/file_commands.hpp"
#include "results/stres_module.hpp"
#include "solver/eigen_module.hpp"
#include "solver/solve_module.hpp"

namespace klt {

// A keyword whose module is not listed here ends its job with a fatal error naming it.
ModuleTable shipped_modules() {
    ModuleTable modules;
    add_file_commands(modules);
    modules.add(input_command, run_input_module);
    modules.add(bound_command, run_bound_module);
    modules.add(truss_command, run_truss_module);
    modules.add(beam_command, run_beam_module);
    modules.add(beamx_command, run_beamx_module);
    modules.add(plane_command, run_plane_module);
    modules.add(solid_command, run_solid_module);
    modules.add(shell_command, run_shell_module);
    modules.add(solve_command, run_solve_module);
    modules.add(eigen_command, run_eigen_module);
    modules.add(stres_command, run_stres_module);
    return modules;
}

}  // namespace klt
