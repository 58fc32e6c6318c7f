#pragma once
// The precompiled headers of the layers that draw with Qt: the standard ones
// and the Qt headers most of their sources include.

#include "cmake/precompiled_std.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QWidget>
