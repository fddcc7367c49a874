// The analysis modules and file commands this program is built with.
#include "app/modules.hpp"

#include "solver/eigen_module.hpp"

namespace klt {

// A keyword whose module is not listed here ends its job with a fatal error naming it.
ModuleTable shipped_modules() {
    ModuleTable modules;
    modules.add(eigen_command, run_eigen_module);
    return modules;
}

}  // namespace klt
