// The one place that restores every subsystem's start values.
#include "driver/driver.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

void reset_program_state() {
  driver = DriverState{};
  reset_scanner();
  reset_output();
  markup = MarkupState{};
}

}  // namespace tagfold
