/*
 * Turns a number from the probe's enum into one throw with fixed arguments, so that a caller can
 * compare type and text with known values.
 */
#include "exception_probe.h"

#include "objectmodel/support/ImplementException.h"

namespace TVPP {
namespace Probe {

// A number outside the enum matches no case and returns without throwing.
void Throw(int which) {
  switch (which) {
    case SINGLE_FROM_TEXT:
      throw ExceptionSingleImp("Probe", "single");
    case SINGLE_FROM_STATUS:
      throw ExceptionSingleImp(-7000, nullptr);
    case MULTIPLE:
      throw ExceptionMultipleImp();
    case INVALID_INPUT:
      throw ExceptionInvalidInputImp("Probe", "invalid input");
    case CONSTRAINT_VIOLATED:
      throw ExceptionConstraintViolatedImp("Probe", "constraint");
    case USED_BY_OTHER:
      throw ExceptionUsedByOtherImp(DefinitionUser{"ENUSA", DEFINITION_PARSE, "Name"});
  }
}

}  // namespace Probe
}  // namespace TVPP
