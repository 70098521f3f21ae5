/*
 * Makes throwaway HTTPS certificates by running the openssl command-line tool. It first writes a
 * new EC key and a signing request, then self-signs through "openssl ca" using a small generated
 * configuration, which lets it set the validity window, even one wholly in the past. runOpenssl
 * wraps each call with a 30-second limit and folds any failure into the optional error text.
 * create returns a null TestCertificate at the first step that fails.
 */
#include "testcertificate.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace {

bool runOpenssl(const QStringList &arguments, QString *output, QString *error)
{
    // QProcess looks up "openssl" on the PATH. If it cannot start, waitForFinished returns false
    // and errorString says why.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    // A timeout, a crash and a non-zero exit code all count as failure. Standard output is read
    // only on success.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl %1 failed: %2 %3")
                         .arg(arguments.value(0), openssl.errorString(),
                              QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(openssl.readAllStandardOutput());
    return true;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // Fails when the file cannot be opened or fewer bytes are written than given. Truncate clears
    // a leftover file from an earlier run.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

TestCertificate TestCertificate::create(const QString &dir, const QString &name, Kind kind,
                                        QString *error)
{
    // "openssl ca" signs with given start and end dates, which "req -x509" cannot put in the
    // past; -selfsign makes the request's own key the issuer.
    const QDir folder(dir);
    // The CA's working files live in a per-name subfolder, so certificates with different names in
    // one dir do not share an index.
    const QString work = folder.filePath(name + QStringLiteral("-ca"));
    if (!QDir().mkpath(work)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(work);
        return {};
    }
    const QString config = QDir(work).filePath(QStringLiteral("ca.cnf"));
    const QString index = QDir(work).filePath(QStringLiteral("index.txt"));
    // database points at the empty index file that "openssl ca" needs, and rand_serial spares a
    // serial file. The policy asks only for a commonName, copy_extensions carries the request's
    // subjectAltName into the certificate, and unique_subject = no lets a second run reuse a
    // subject in the same index.
    if (!writeFile(config, "[ca]\ndefault_ca = test_ca\n"
                           "[test_ca]\ndatabase = " +
                               index.toLocal8Bit() + "\nnew_certs_dir = " + work.toLocal8Bit() +
                               "\nrand_serial = yes\ndefault_md = sha256\npolicy = any_names\n"
                               "copy_extensions = copy\nunique_subject = no\n"
                               "[any_names]\ncommonName = supplied\n"
                               "organizationName = optional\n") ||
        !writeFile(index, QByteArray())) {
        if (error)
            *error = QStringLiteral("cannot write into %1").arg(work);
        return {};
    }

    const bool wrongHost = kind == Kind::WrongHost;
    const QString subject = wrongHost ? QStringLiteral("/CN=wrong.example/O=Velbrin test")
                                      : QStringLiteral("/CN=127.0.0.1/O=Velbrin test");
    const QString names = wrongHost ? QStringLiteral("subjectAltName=DNS:wrong.example")
                                    : QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");
    TestCertificate made;
    made.certFile = folder.filePath(name + QStringLiteral(".pem"));
    made.keyFile = folder.filePath(name + QStringLiteral(".key"));
    const QString request = QDir(work).filePath(QStringLiteral("request.csr"));
    // -nodes leaves the key unencrypted, so the server can load it without a passphrase.
    if (!runOpenssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                     QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                     QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), made.keyFile, QStringLiteral("-out"), request,
                     QStringLiteral("-subj"), subject, QStringLiteral("-addext"), names},
                    nullptr, error))
        return {};
    QStringList sign{QStringLiteral("ca"),
                     QStringLiteral("-batch"),
                     QStringLiteral("-selfsign"),
                     QStringLiteral("-config"),
                     config,
                     QStringLiteral("-keyfile"),
                     made.keyFile,
                     QStringLiteral("-in"),
                     request,
                     QStringLiteral("-out"),
                     made.certFile,
                     QStringLiteral("-notext")};
    // Expired gets fixed dates in the past, from the first to the last day of January 2020. The
    // other kinds are valid for 30 days from signing.
    if (kind == Kind::Expired)
        sign << QStringLiteral("-startdate") << QStringLiteral("20200101000000Z")
             << QStringLiteral("-enddate") << QStringLiteral("20200131000000Z");
    else
        sign << QStringLiteral("-days") << QStringLiteral("30");
    if (!runOpenssl(sign, nullptr, error))
        return {};
    return made;
}

QString TestCertificate::opensslFingerprint() const
{
    QString output;
    if (!runOpenssl({QStringLiteral("x509"), QStringLiteral("-noout"),
                     QStringLiteral("-fingerprint"), QStringLiteral("-sha256"),
                     QStringLiteral("-in"), certFile},
                    &output, nullptr))
        return {};
    // "sha256 Fingerprint=AB:CD:..."
    return output.section(QLatin1Char('='), 1).trimmed();
}
