// F1: a short help page for the window (what it is for, its keys, its rules), keyed by its help
// context. The pages belong to the module, which hands their source over when it is
// initialised; a window without a help context, or with one that has no page, gets the main
// page.
#pragma once

#include <QString>

#include <string_view>

class QWidget;

namespace zo {

using HelpSource = std::string_view (*)(int helpContext);  // Markdown; 0 asks for the main page
void SetHelpSource(HelpSource source);
QString HelpPage(int helpContext);  // "" when there is no source

// The help window ("帮助 - caption"), run through the seam.
void ShowHelp(QWidget* parent, const QString& caption, int helpContext);

}  // namespace zo
