// The row of the parser kind whose parser is not built in yet: its runs
// answer -1200 (recorded, naming the parser) and it makes no solutions.  Its
// unit takes the row over when it lands.
#include "engine/run/parse/pars_kind.h"

namespace zx {

const parser_kind lr_parser_kind = {"LR"};

}  // namespace zx
