#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace quillmere::testing {

/// Sets (or, given nullptr, removes) an environment variable for the lifetime of the object.
class TEnvironmentVariable {
  public:
    TEnvironmentVariable(const char* name, const char* value) : fName(name) {
        if (const char* old = ::getenv(name)) {
            fOld = old;
        }
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~TEnvironmentVariable() { fOld ? ::setenv(fName, fOld->c_str(), 1) : ::unsetenv(fName); }
    TEnvironmentVariable(const TEnvironmentVariable&) = delete;
    TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

  private:
    const char* fName;
    std::optional<std::string> fOld;
};

}  // namespace quillmere::testing
