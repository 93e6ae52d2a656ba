// Sets an environment variable for the life of the object, and puts back
// what it was (or unsets it) afterwards.
#pragma once

#include <cstdlib>
#include <string>

namespace qv::test {

class TEnvSetting {
public:
    TEnvSetting(const char* name, const std::string& value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old, FHadOld = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~TEnvSetting() {
        if (FHadOld) ::setenv(FName, FOld.c_str(), 1);
        else ::unsetenv(FName);
    }
    TEnvSetting(const TEnvSetting&) = delete;
    TEnvSetting& operator=(const TEnvSetting&) = delete;

private:
    const char* FName;
    std::string FOld;
    bool FHadOld = false;
};

}  // namespace qv::test
