// The whole public surface of the object model.
#ifndef TVPP_TVPP_H
#define TVPP_TVPP_H

#include "tvpp/Api.h"
#include "tvpp/Datatype.h"
#include "tvpp/Definition.h"
#include "tvpp/Enums.h"
#include "tvpp/Exception.h"
#include "tvpp/GroupFixed.h"
#include "tvpp/GroupLib.h"
#include "tvpp/GroupPattern.h"
#include "tvpp/Locale.h"
#include "tvpp/Node.h"
#include "tvpp/NodeDefaultCategories.h"
#include "tvpp/NodeDefinition.h"
#include "tvpp/NodeLib.h"
#include "tvpp/NodeMatchcodeLayout.h"
#include "tvpp/NodePattern.h"
#include "tvpp/NodeScoring.h"
#include "tvpp/NodeTokenMappings.h"
#include "tvpp/Note.h"
#include "tvpp/Output.h"
#include "tvpp/OutputImp.h"
#include "tvpp/Parameters.h"
#include "tvpp/Records.h"
#include "tvpp/StartEndPair.h"
#include "tvpp/Zem.h"

#endif
