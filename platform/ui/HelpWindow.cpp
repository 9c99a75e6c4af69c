/*
 * Reads a help book and shows it in a modal window. The constructor builds the widgets from the
 * form's design parts and connects their signals to form_, which holds the behaviour and fills the
 * window through the private view overrides. FormCreate comes last because those overrides write
 * to widgets that must exist by then. Selecting a row goes to the form, while rows the form sets
 * itself are kept from coming back as clicks.
 */
#include "platform/ui/HelpWindow.h"

#include "platform/dialogs.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Text.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace platform::ui {

// form_ receives this window as its view while the widget pointers are still null, so SetTopics,
// PickTopic and SetTopic must not be called before the parts are built.
THelpFormQt::THelpFormQt(std::vector<forms::HelpTopic> topics, std::string file, int context, QWidget* owner)
    : QDialog(owner ? owner : QApplication::activeWindow(), kFixedDialogFlags),
      form_(static_cast<THelpFormView&>(*this), std::move(topics), std::move(file), context) {
    setObjectName(THelpForm::kName);
    setWindowTitle(THelpForm::kCaption);
    setFont(DialogFont());
    QLabel* listLabel = nullptr;
    std::vector<std::pair<int, QWidget*>> tabs;
    for (const forms::Part& part : THelpForm::DesignParts()) {
        QWidget* widget = nullptr;
        switch (part.kind) {
        case forms::PartKind::Label: {
            auto* label = new QLabel(Text(part.caption), this);
            if (part.name == "lblTitle") {
                lblTitle = label;
                QFont bold = label->font();
                bold.setBold(true);
                label->setFont(bold);
            } else {
                // A label not named lblTitle is taken as the caption of the topic list and gets
                // the list as its buddy below.
                listLabel = label;
            }
            widget = label;
            break;
        }
        case forms::PartKind::ListBox:
            lstTopics = new QListWidget(this);
            lstTopics->setSelectionMode(QAbstractItemView::SingleSelection);
            connect(lstTopics, &QListWidget::currentRowChanged, this,
                    Guarded([this] { form_.lstTopicsClick(lstTopics->currentRow()); }));
            widget = lstTopics;
            break;
        case forms::PartKind::Memo:
            mmoTopic = new QPlainTextEdit(this);
            mmoTopic->setReadOnly(true);
            mmoTopic->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            widget = mmoTopic;
            break;
        case forms::PartKind::Button: {
            auto* button = new QPushButton(Text(part.caption), this);
            button->setDefault(part.isDefault);
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, Guarded([this] { form_.btnCloseClick(); }));
            widget = button;
            break;
        }
        // Stops here because widget would still be null and is used right after the switch.
        default: throw std::logic_error("the help window has no part of this kind: " + part.name);
        }
        widget->setObjectName(QString::fromStdString(part.name));
        if (!part.accessibleName.empty()) widget->setAccessibleName(Text(part.accessibleName));
        widget->setGeometry(part.place.left, part.place.top, part.place.width, part.place.height);
        // A negative tab order means the part stays out of the Tab chain and takes no focus at
        // all.
        if (part.tabOrder >= 0) tabs.emplace_back(part.tabOrder, widget);
        else widget->setFocusPolicy(Qt::NoFocus);
    }
    // Parts may come in any order, but the chain has to be linked from front to back: orders 2, 0,
    // 1 are sorted first, then linked 0 to 1 and 1 to 2.
    std::sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabs.size(); ++i) setTabOrder(tabs[i - 1].second, tabs[i].second);
    // Set after the loop, since the label may be built before the list. The design must supply a
    // list, a memo and a label besides the title, as none of these pointers is checked.
    listLabel->setBuddy(lstTopics);
    setFixedSize(THelpForm::kClientSize.width, THelpForm::kClientSize.height);
    mmoTopic->setFocus();
    RunGuarded([this] { form_.FormCreate(); });
}

void THelpFormQt::SetCaption(const std::string& caption) { setWindowTitle(Text(caption)); }

void THelpFormQt::SetTopics(const std::vector<std::string>& titles) {
    // Clearing and filling can change the current row; without the blocker that would call
    // lstTopicsClick while the list is half filled.
    const QSignalBlocker quiet(lstTopics);
    lstTopics->clear();
    for (const auto& title : titles) lstTopics->addItem(Text(title));
}

void THelpFormQt::PickTopic(int row) {
    // Keeps the form's own choice of a row from returning to it as a click.
    const QSignalBlocker quiet(lstTopics);
    lstTopics->setCurrentRow(row);
}

void THelpFormQt::SetTopic(const std::string& title, const std::vector<std::string>& paragraphs) {
    lblTitle->setText(Text(title));
    mmoTopic->clear();
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        // An empty line goes between paragraphs but not before the first: two paragraphs make
        // three blocks, the middle one empty.
        if (i > 0) mmoTopic->appendPlainText(QString());
        mmoTopic->appendPlainText(Text(paragraphs[i]));
    }
    // Puts the cursor back at the start so that a long topic opens at its top.
    mmoTopic->moveCursor(QTextCursor::Start);
}

bool ShowHelpWindow(const std::string& file, int context) {
    std::vector<forms::HelpTopic> topics;
    // Only HelpBookError turns into a box and false; other exceptions pass on to the caller.
    try {
        topics = forms::ReadHelpBook(file);
    } catch (const forms::HelpBookError& e) {
        ShowBoxOk(BoxKind::Error, "The help file " + file + " cannot be used: " + e.what() + ".");
        return false;
    }
    THelpFormQt window(std::move(topics), file, context);
    // Blocks until the window closes; the result is true however it was closed, since it only
    // tells that the window was shown.
    window.exec();
    return true;
}

}  // namespace platform::ui
