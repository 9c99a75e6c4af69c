// The application's help as a form reaches it: which help file is in force, and
// opening one of its topics. Each back end answers it (and a test).
#pragma once

#include <string>

namespace forms {

class Help {
public:
    virtual ~Help() = default;
    // The help file name, as a setting names a file; empty: none.
    virtual std::string HelpFile() const = 0;
    virtual void SetHelpFile(const std::string& file) = 0;
    // Opens a topic of the help file in force.
    virtual void HelpContext(int topic) = 0;
};

}  // namespace forms
