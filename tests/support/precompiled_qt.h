#pragma once
// The precompiled headers of the test programs that drive Qt widgets: the
// common ones and the Qt headers most of those tests include.

#include "tests/support/precompiled.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWidget>
