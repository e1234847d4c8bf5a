// Builds the knowledge base a session reads from the plain one kept in the
// source tree: every container file NAME.xml below the source folder is read
// and written enciphered as NAME.zem at the same place below the target
// folder, through the engine's own reader and writer; vocabularies
// (NAME.vcb.xml) become vault files (NAME.vcb.zmv), the form they load from.
// Other files are left out.  Usage: kbtool SOURCE_FOLDER TARGET_FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tarvex82.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE_FOLDER TARGET_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path source(argv[1]);
  const fs::path target(argv[2]);
  zx_session_info_* s = nullptr;
  if (zx_init(&s, nullptr) < 0) {
    std::fprintf(stderr, "kbtool: no session\n");
    return 1;
  }
  int failures = 0;
  int written = 0;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(source, ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".xml") continue;
    const fs::path rel = fs::relative(e.path(), source);
    const fs::path out = target / rel.parent_path() / rel.stem();  // NAME; the writer adds ".zem"
    fs::create_directories(out.parent_path(), ec);
    const bool vocabulary = out.extension() == ".vcb";
    zx_xml_file* c = nullptr;
    int rc = vocabulary ? zx_aaaaof(s, 0, e.path().c_str(), out.c_str())
                        : zx_xml_read(s, e.path().c_str(), ZX_XML_NAME_AS_IS, &c);
    if (rc >= 0 && !vocabulary) {
      rc = zx_aaaaxd(s, 0, out.c_str(), ZX_XML_ENCIPHERED, c);
      zx_aaaaxj(s, c);
    }
    if (rc < 0) {
      char text[4200] = {0};
      int code = 0;
      zx_error_info_get(s, &code, text);
      std::fprintf(stderr, "kbtool: %s: %d %s\n", rel.c_str(), rc, text);
      ++failures;
    } else {
      ++written;
    }
  }
  if (ec) {
    std::fprintf(stderr, "kbtool: cannot read %s: %s\n", source.c_str(), ec.message().c_str());
    ++failures;
  }
  zx_close(s);
  std::printf("kbtool: %d files written into %s\n", written, target.c_str());
  return failures ? 1 : 0;
}
