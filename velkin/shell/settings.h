#pragma once

#include "controls.h"

#include <QString>

class Form1;

inline constexpr const char* kDefaultMediaPattern =
    "*.mid;*.midi;*.rmi;*.mp3;*.mpg;*.mpeg;*.wav;*.avi;*.wma;*.asf;*.asx;*.aif;*.au;*.snd";
inline constexpr const char* kDefaultTextPattern =
    "*.txt;*.doc;*.hed;*.htm;*.html;*.dat;*.mml;*.url;*.lst;*.csv;*.log;*.bak";

// The most of init.ini that is read. velkin itself writes at most about 50 KiB (the default
// patterns and four paths of PATH_MAX bytes, each byte three in UTF-8); patterns edited by hand
// may be long (a few MiB of wildcards). A larger file is not a settings file: it is not read at
// all, and every group takes its default, as for a damaged one.
inline constexpr qint64 kSettingsBound = 8 << 20;

// What the reader hands back to start-up, which applies it at its later steps.
struct StoredPlace {
    Place window;
    QString startDirectory;
};

// Reads AppDir + "init.ini" group by group; a group that cannot be read takes its
// defaults, an item that does not convert leaves its setting as it was.
StoredPlace ReadSettings(Form1& form);

// The 26 lines of init.ini for the form's current state.
QString settingsContent(Form1& form);

// Replaces AppDir + "init.ini"; a failed write leaves the old file and gives false.
bool WriteSettings(Form1& form);
