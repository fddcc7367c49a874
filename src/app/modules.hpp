// The analysis modules and file commands this program is built with.
#pragma once
#include "job/module_table.hpp"

namespace klt {

ModuleTable shipped_modules();

}  // namespace klt
