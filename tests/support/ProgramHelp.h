// The help file the programs' windows open: the one beside the running program.
#pragma once

#include <QCoreApplication>

#include <filesystem>
#include <string>

namespace testing_support {

inline std::string ProgramHelpFile() {
    return (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "pendix.hlp").string();
}

}  // namespace testing_support
