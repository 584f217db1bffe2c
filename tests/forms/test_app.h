// Helpers of the form tests: the running application's screen, key and mouse input through
// the focused window, waiting for modal popups, and the screenshot folder.
#pragma once

#include <QString>
#include <QTest>
#include <functional>

namespace transit::test {

// A key through the window system, as the operator types it: the window gets it, Qt's
// shortcut handling runs, and the focused widget receives it.
void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A key with its text, for keys QTest cannot name (Cyrillic letters).
void KeyText(QWidget* window, Qt::Key key, const QString& text,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Type(QWidget* window, const QString& text);

// Runs `action` with the modal window as soon as one is up (polled from the event loop that
// the modal window runs). Fails the test when none appears within five seconds.
void WhenModal(std::function<void(QWidget* modal)> action);

// Shows a window and waits until it is active.
void ShowActive(QWidget* window);

// A file path in the screenshot folder (created on demand).
QString ArtifactPath(const QString& name);

}  // namespace transit::test
