// The analysis modules and file commands this program is built with.
#include "app/modules.hpp"

#include "results/stres_module.hpp"

namespace klt {

// A keyword whose module is not listed here ends its job with a fatal error naming it.
ModuleTable shipped_modules() {
    ModuleTable modules;
    modules.add(stres_command, run_stres_module);
    return modules;
}

}  // namespace klt
