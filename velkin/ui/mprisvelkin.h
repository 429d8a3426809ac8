#pragma once

#include "classify.h"
#include "mpris.h"

class Form1;
class PlayerPane;
class QWidget;

// velkin as the desktop's media controls see it: the player pane's buttons, its volume
// slider and the repeat switch, and the loaded file's title as the title label gives it.
class VelkinMpris : public MprisPlayer {
public:
    // Without a pane there is no volume to follow: it reads 1 and stays.
    VelkinMpris(Form1& form, QWidget& window, PlayerPane* pane = nullptr);

    QString identity() const override { return "Velkin."; }
    QString desktopEntry() const override { return "velkin"; }
    QStringList uriSchemes() const override { return {"file"}; }
    QStringList mimeTypes() const override;
    void raise() override;
    void quit() override;
    bool openUri(const QString& uri) override;

    void play() override;
    void pause() override;
    void playPause() override;
    void stop() override;
    // One file at a time: there is no next or previous.
    void next() override {}
    void previous() override {}

    Status status() const override;
    QString loopStatus() const override;
    void setLoopStatus(const QString& status) override;
    bool shuffle() const override { return false; }
    void setShuffle(bool) override {}
    QVariantMap metadata() const override;
    qlonglong position() const override;
    bool canGoNext() const override { return false; }
    bool canGoPrevious() const override { return false; }
    bool canPlay() const override;
    bool canPause() const override;
    double volume() const override;
    void setVolume(double volume) override;
    bool canSeek() const override { return canPlay(); }
    void setPosition(qlonglong position) override;
    PlayerPane* pane() const { return m_pane; }

private:
    Form1& m_form;
    QWidget& m_window;
    PlayerPane* m_pane;
    // The title of the loaded file, read once per file.
    mutable QString m_titled;
    mutable MediaTitle m_title;
};

// Publishes velkin on a bus; null when the bus cannot take it. Changes are announced as the
// player, the pane's volume and the repeat button tell of them: nothing is polled.
Mpris* publishVelkin(VelkinMpris& player, Form1& form, QDBusConnection bus);
