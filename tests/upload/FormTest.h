// What the main window's tests share: the application title and the message box
// seam set up fresh for each test, modal windows left over closed, and the parts
// of a window found by their object names.
#pragma once

#include "platform/dialogs.h"
#include "platform/ui/Application.h"
#include "support/ModalWatch.h"
#include "upload/qt/KRT_UPLOAD_qt.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace testing_support {

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::Reset();
        platform::ui::App()->SetTitle(upload::kUploadTitle);
    }
    void TearDown() override {
        CloseModalWindows();
        platform::testing::Reset();
    }

    template <typename T>
    static T* Part(QWidget& form, const char* name) {
        auto* part = form.findChild<T*>(name);
        EXPECT_NE(part, nullptr) << name;
        return part;
    }
    static bool Shown(QWidget& form, const char* name) { return !Part<QWidget>(form, name)->isHidden(); }
};

}  // namespace testing_support
