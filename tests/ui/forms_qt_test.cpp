// The Qt side of the forms' parts: the focus a view wires from them.
#include "platform/forms/qt/QtForms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using forms::MakePart;
using forms::PartKind;

// The tab orders 0, 1 and 2 go to "first", "second" and "third", which are listed as third, first,
// second. Qt chains widgets in the order they are created, so without WireFocus "first" would be
// followed by "untabbed".
TEST(WireFocus, TabFollowsThePartsTabOrderAndLabelsHandOnTheirAccessKeys) {
    // Listed out of their tab order, with a part that takes no Tab between them.
    forms::PartList parts{MakePart("lblFirst", PartKind::Label, "&First:", {}),
                          MakePart("third", PartKind::CodeEdit, "", {}),
                          MakePart("first", PartKind::CodeEdit, "", {}),
                          MakePart("untabbed", PartKind::CodeEdit, "", {}),
                          MakePart("second", PartKind::Button, "&Go", {})};
    forms::FindPart(parts, "lblFirst").focusTarget = "first";
    forms::FindPart(parts, "first").tabOrder = 0;
    forms::FindPart(parts, "second").tabOrder = 1;
    forms::FindPart(parts, "third").tabOrder = 2;

    // The window is the parent of the widgets made below and deletes them, so nothing here frees
    // them.
    QWidget window;
    forms::qt::PartWidgets widgets;
    for (const forms::Part& part : parts) {
        QWidget* widget = nullptr;
        if (part.kind == PartKind::Label) widget = new QLabel(QString::fromStdString(part.caption), &window);
        else if (part.kind == PartKind::Button) widget = new QPushButton(QString::fromStdString(part.caption), &window);
        else widget = new QLineEdit(&window);
        widgets.Add(part, widget);
    }
    forms::qt::WireFocus(parts, widgets);

    // The buddy is what makes the access key work: Alt+F on "&First:" moves the focus to the
    // field. The cast is unchecked and relies on the loop above making a QLabel for each Label
    // part.
    EXPECT_EQ(static_cast<QLabel*>(widgets("lblFirst"))->buddy(), widgets("first"));
    EXPECT_EQ(widgets("first")->nextInFocusChain(), widgets("second"));
    EXPECT_EQ(widgets("second")->nextInFocusChain(), widgets("third"));
}

TEST(WireFocus, OnlyALabelHandsOnTheFocus) {
    forms::PartList parts{MakePart("field", PartKind::CodeEdit, "", {}), MakePart("other", PartKind::CodeEdit, "", {})};
    // A focus target on an edit field is a mistake in the form's description, and wiring refuses
    // it with a logic_error instead of ignoring it.
    forms::FindPart(parts, "field").focusTarget = "other";
    QWidget window;
    forms::qt::PartWidgets widgets;
    for (const forms::Part& part : parts) widgets.Add(part, new QLineEdit(&window));
    EXPECT_THROW(forms::qt::WireFocus(parts, widgets), std::logic_error);
}

}  // namespace
