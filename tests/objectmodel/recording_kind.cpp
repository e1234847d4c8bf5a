// The recording kind compiled once for every suite that uses it.
#include "recording_kind.h"

namespace tvpptest {

namespace recording {
RecordingBase::~RecordingBase() = default;
}  // namespace recording

template class RecordingKind<TVPP::DefinitionCase>;
template class RecordingKind<TVPP::DefinitionGender>;
template class RecordingKind<TVPP::DefinitionExtraction>;
template class RecordingKind<TVPP::DefinitionIdentification>;
template class RecordingKind<TVPP::DefinitionMatch>;
template class RecordingKind<TVPP::DefinitionParse>;
template class RecordingKind<TVPP::DefinitionAnalysis>;
template class RecordingKind<TVPP::DefinitionStandardization>;
template class RecordingKind<TVPP::DefinitionGuessLanguage>;
template class RecordingKind<TVPP::DefinitionGuessLocale>;

}  // namespace tvpptest
