/*
 * Provides the dialog that asks for a KISS server's host and port, and the one-line file that
 * remembers the last server confirmed. KissServerFile derives the path from XDG_STATE_HOME or
 * HOME. RememberedKissServer reads that file to pre-fill the dialog, and accept writes it through
 * RememberKissServer, but only once Address parses. Address wraps IPv6 hosts in brackets before
 * ParseKissAddress sees them.
 */
#include "viewer/qt/kiss_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

namespace orvanta {

namespace {

constexpr int kDefaultPort = 8001;

}  // namespace

std::string KissServerFile() {
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME counts as unset, so the path falls back to HOME plus
    // /.local/state; without HOME there is no file at all.
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) {
            return {};
        }
        folder = home + QStringLiteral("/.local/state");
    }
    // Encoded with the local file-name encoding; the readers turn it back with decodeName.
    return QFile::encodeName(folder + QStringLiteral("/orvanta1/kiss_server")).toStdString();
}

std::optional<KissAddress> RememberedKissServer() {
    const std::string path = KissServerFile();
    QFile file(QFile::decodeName(path.c_str()));
    // An empty path, or a file that is missing or unreadable, gives no remembered server, and the
    // dialog then uses its defaults.
    if (path.empty() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Only the first line counts, trimmed of spaces and the newline. A line ParseKissAddress
    // rejects also gives no server.
    return ParseKissAddress(file.readLine(1024).trimmed().toStdString());
}

bool RememberKissServer(const KissAddress& address) {
    const std::string path = KissServerFile();
    if (path.empty()) {
        return false;
    }
    // The state folder is the user's alone, as the sharing state's is.
    const QString name = QFile::decodeName(path.c_str());
    const QString folder = QFileInfo(name).absolutePath();
    // Owner-only permissions are set only on a folder this call creates; an existing folder keeps
    // its own.
    if (!QDir(folder).exists() && QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray line = QByteArray::fromStdString(address.Text() + "\n");
    // Counts as failed on a short write as well as on a failed flush.
    return file.write(line) == line.size() && file.flush();
}

KissDialog::KissDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("KissDialog"));
    setWindowTitle(QStringLiteral("Connect to KISS server"));
    host_ = new QLineEdit(this);
    host_->setObjectName(QStringLiteral("KissHost"));
    host_->setToolTip(QStringLiteral("A host name, an IPv4 address or an IPv6 address"));
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("KissPort"));
    // The spin box keeps the port within 1 to 65535, so only the host can make Address fail.
    port_->setRange(1, 65535);
    const std::optional<KissAddress> remembered = RememberedKissServer();
    host_->setText(QString::fromStdString(remembered ? remembered->host : "localhost"));
    port_->setValue(remembered ? remembered->port : kDefaultPort);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only host edits re-check the address, since no spin box value can make it invalid.
    connect(host_, &QLineEdit::textChanged, this, [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(Address().has_value());
    });
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Host:"), host_);
    form->addRow(QStringLiteral("Port:"), port_);
    form->addRow(buttons);
}

std::optional<KissAddress> KissDialog::Address() const {
    std::string host = host_->text().trimmed().toStdString();
    // Strips one pair of brackets so that "[::1]" and "::1" are treated alike. A bare "[]" (size
    // 2) is left as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // Any colon marks the host as IPv6, and it gets brackets. For example, "::1" with port 8001
    // gives "[::1]:8001", while "localhost" gives "localhost:8001".
    const bool v6 = host.find(':') != std::string::npos;
    return ParseKissAddress((v6 ? "[" + host + "]" : host) + ":" + std::to_string(port_->value()));
}

// An unparsable address keeps the dialog open. Failing to remember the server does not stop the
// dialog from closing as accepted.
void KissDialog::accept() {
    if (const std::optional<KissAddress> address = Address()) {
        RememberKissServer(*address);
        QDialog::accept();
    }
}

}  // namespace orvanta
