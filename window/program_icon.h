#pragma once

/*
 * The program's icon: one drawing, painted for the window at 32 pixels and
 * for the desktop's icon theme at every size it asks for, so that the menu
 * entry and the running window show the same picture.
 */

#include <QIcon>
#include <QImage>

// The window's icon.
QIcon ProgramIcon();

// The icon at size x size pixels on a transparent background.
QImage ProgramIconImage(int size);
