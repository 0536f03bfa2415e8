// The splash screen's animation player: a self-hosted SWF player in a web view.
#pragma once

#include <QString>
#include <QWebEngineView>

class CShockwaveFlash : public QWebEngineView {
    Q_OBJECT
public:
    explicit CShockwaveFlash(QWidget* parent = nullptr);
    // A visible child filling rect; false when the player is not installed.
    bool Create(const QString& windowName, QWidget* parent, const QRect& rect, int id);
    void SetMovie(const QString& path);
    void Play();
    void Stop();
    QString Movie() const { return m_movie; }
    static QString PlayerFolder();

signals:
    // The movie has loaded and plays.
    void playing();

private:
    void RunWhenLoaded(const QString& script);
    QString m_movie;
    bool m_bLoaded = false;
    QStringList m_pending;
};
