#pragma once
// The about window: the application icon, the product name, the version with the build date, a
// link to the maker's web site and a copyright line on the dark background. It goes away by
// itself as soon as it loses the focus or is clicked; Return and Escape close it.

#include "app/AppInfo.h"

#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QLabel;

class windowAbout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 406;
    static constexpr int kHeight = 164;
    static inline const QString kTitle = QStringLiteral("About Zazo Quillstack");
    static inline const QString kWebsiteAddress = QStringLiteral("https://www.vovura.com");

    explicit windowAbout(QWidget* parent = nullptr);
    ~windowAbout() override;

    // Shows the window in front and gives it the focus.
    void showAbout();

    // "Version 1.0.0 (2026-02-18)": the three numbers and the date part of buildDate in the
    // local time zone.
    static QString versionText(const AppVersion& version, const QDateTime& buildDate);
    // "Copyright © 2026 Vovura" for the year of now.
    static QString copyrightText(const QDateTime& now);
    // Where a picture of pictureSize is drawn in a canvas of canvasSize: scaled to fit the canvas
    // less 10 points each way, keeping its proportions, centred.
    static QRectF iconRect(QSizeF canvasSize, QSizeF pictureSize);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Event_Opening();

    QWidget* canvasIcon = nullptr;
    QLabel* labelName = nullptr;
    QLabel* labelVersion = nullptr;
    QLabel* labelCopyright = nullptr;
    QLabel* labelWebsite = nullptr;
    bool mOpened = false;
    bool mMouseDown = false;
};
