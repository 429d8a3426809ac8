#pragma once

#include <QIcon>
#include <QStringList>

#include <memory>

class MainWindow;

// The whole program: adapters, the window model and its views, wired together.
class VelkinApp {
public:
    // The window's icon may come painted (on a thread while the toolkit started).
    explicit VelkinApp(const QStringList& arguments, const QIcon& icon = QIcon());
    ~VelkinApp();
    MainWindow& window();
    struct Parts;
    Parts& parts();

private:
    std::unique_ptr<Parts> m;
};
