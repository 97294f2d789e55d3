// File > Connect to KISS server...: the host and port of a KISS server, the last ones given
// remembered in $XDG_STATE_HOME/orvanta1/kiss_server (else ~/.local/state/orvanta1/), one line
// HOST:PORT.
#pragma once

#include <QtWidgets/QDialog>
#include <optional>
#include <string>

#include "sources/kiss/kiss_tcp_follower.h"

class QLineEdit;
class QSpinBox;

namespace orvanta {

class KissDialog final : public QDialog {
    Q_OBJECT
  public:
    // Filled with the remembered server, else localhost:8001.
    explicit KissDialog(QWidget* parent = nullptr);

    // The server given; none while the host is not one.
    std::optional<KissAddress> Address() const;

    // Remembers the server given when the dialog is confirmed.
    void accept() override;

  private:
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
};

// The file that remembers the server; empty when neither XDG_STATE_HOME nor HOME names a
// folder.
std::string KissServerFile();
std::optional<KissAddress> RememberedKissServer();
// False when the file could not be written (the server is then not remembered).
bool RememberKissServer(const KissAddress& address);

}  // namespace orvanta
