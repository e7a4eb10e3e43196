// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's own messages to the user, all in one place, in the current
// language. The captions of the controls stand with the form that places
// them; the file and wave errors come formatted from their own layers.

#include <QString>

// A copy asked for while no destination folder is set.
QString NoDestinationMessage();

// A folder typed into the folder chooser that does not exist.
QString NoSuchFolderMessage(const QString& typed);
