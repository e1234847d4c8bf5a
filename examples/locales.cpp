// A host of the object model: lists the knowledge base's locales with their
// lock state, activates ENUSA (with its ancestors) and prints the datatypes
// and tokens it and its ancestors hold.  Usage: tvpp_locales [knowledge-base root]
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tvpp/tvpp.h"

namespace {

void ListLocales(TVPP::Zem& zem) {
  std::vector<TVPP::LocaleDescription> locales;
  zem.AvailableLocales(locales, false);
  std::printf("Locales:\n");
  for (const TVPP::LocaleDescription& locale : locales)
    std::printf("  %-6s %-28s %s\n", locale.iso.c_str(), locale.description.c_str(),
                locale.lockedByOther ? "locked by another user" : "free");
}

void ShowLocale(TVPP::Locale& locale) {
  std::printf("%s (level %u), %s\n", locale.ISO().c_str(), locale.Level(),
              locale.ReadOnly() ? "read-only" : "editable");
  for (const TVPP::Datatype* datatype : locale.Datatypes()) {
    std::printf("  %s:", datatype->Name().c_str());
    for (const TVPP::Token* token : datatype->Tokens()) std::printf(" [%s]", token->Name().c_str());
    std::printf("\n");
  }
  for (const std::string& line : locale.LoadErrors().Errors()) std::printf("  note: %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : TARVEX_DEMO_KB;
  TVPP::Zem* zem = ObtainZem();
  if (!zem) return 1;
  int status = 0;
  try {
    zem->Path(root);
    ListLocales(*zem);
    TVPP::Locale* enusa = zem->ActivateLocale("ENUSA");
    if (!enusa) throw std::runtime_error("out of memory");
    std::printf("\nActivated ENUSA; chain:");
    for (const std::string& iso : enusa->IsoChain()) std::printf(" %s", iso.c_str());
    std::printf("\n");
    for (TVPP::Locale* locale = enusa; locale; locale = locale->Parent()) ShowLocale(*locale);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    status = 1;
  }
  ReleaseZem();
  return status;
}
