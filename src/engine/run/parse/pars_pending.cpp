// The rows of the parser kinds whose parsers are not built in yet: their
// runs answer -1200 (recorded, naming the parser) and they make no
// solutions.  Each kind's unit takes its row over when it lands.
#include "engine/run/parse/pars_kind.h"

namespace zx {

const parser_kind chart_parser_kind = {"chart"};
const parser_kind lr_parser_kind = {"LR"};

}  // namespace zx
