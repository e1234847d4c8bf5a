/*
 * Turns parsed input, values keyed by token name, into the engine's token array. The names are
 * read first, then the values are checked for length, and the array is filled last, because the
 * fill copies each value without checking its size.
 */
#include "objectmodel/kinds/TokenRowRun.h"

#include <cstring>

namespace TVPP {

namespace tokenrun {

std::vector<std::string> TokenNames(zx_session_info_* session, int index, const ParsedInputCalls& calls) {
  int n = 0;
  ZxCall(session, calls.count, index, &n);
  std::vector<std::string> names;
  for (int t = 0; t < n; ++t) {
    std::vector<char> name(ZX_DEFN_NAME_SIZE, '\0');
    ZxCall(session, calls.name, index, t, name.data());
    // Ends the string even when the engine has filled the whole buffer.
    name.back() = '\0';
    names.emplace_back(name.data());
  }
  return names;
}

void CheckValues(const std::vector<std::string>& tokens, const ParsedInput& input, const char* source) {
  for (const std::string& token : tokens) {
    const auto found = input.find(token);
    if (found != input.end() && found->second.size() >= ZX_TOKEN_VALUE_SIZE)
      throw ExceptionInvalidInputImp(source, std::string(MSG_TOKEN_VALUE_TOO_LONG) + token);
  }
}

// The caller provides room in tokens for names.size() entries.
void FillTokens(zx_session_info_* session, int index, const ParsedInputCalls& calls,
                const std::vector<std::string>& names, const ParsedInput& input, zx_token_* tokens) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    zx_token_& token = tokens[i];
    int key = -1;
    ZxCall(session, calls.key, index, names[i].c_str(), &key);
    token.key = key;
    // Zeroing first terminates the copied value and leaves a token without input empty.
    std::memset(token.value, 0, sizeof token.value);
    const auto found = input.find(names[i]);
    if (found != input.end()) std::memcpy(token.value, found->second.data(), found->second.size());
  }
}

}  // namespace tokenrun

}  // namespace TVPP
