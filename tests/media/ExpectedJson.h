// Reads the *-expected.json files beside the shared sound files: for each
// file name, its plain fields (numbers, strings, booleans) as text.
// Nested objects and arrays inside an entry are passed over.
#pragma once

#include <map>
#include <string>

namespace qv::test {

using TExpectedFields = std::map<std::string, std::string>;

// file name -> field -> value (strings without quotes, numbers as written,
// true/false). Empty when the file cannot be read or parsed.
std::map<std::string, TExpectedFields> ReadExpectedJson(const std::string& path);

}  // namespace qv::test
