<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AlbumDocument</name>
    <message>
        <source>Open album</source>
        <translation>Album öffnen</translation>
    </message>
    <message>
        <source>G2 albums (*.g2a)</source>
        <translation>G2-Alben (*.g2a)</translation>
    </message>
    <message>
        <source>Save album</source>
        <translation>Album speichern</translation>
    </message>
    <message>
        <source>Album not saved</source>
        <translation>Album nicht gespeichert</translation>
    </message>
    <message>
        <source>The album could not be saved to %1:
%2</source>
        <translation>Das Album konnte nicht unter %1 gespeichert werden:
%2</translation>
    </message>
    <message>
        <source>Photos not sent</source>
        <translation>Fotos nicht hochgeladen</translation>
    </message>
    <message>
        <source>%1%2 – Velbrin</source>
        <translation>%1%2 – Velbrin</translation>
    </message>
    <message>
        <source>untitled</source>
        <translation>unbenannt</translation>
    </message>
    <message numerus="yes">
        <source>%n photo(s) of the list have not been sent yet. Close anyway?</source>
        <translation>
            <numerusform>%n Foto der Liste wurde noch nicht hochgeladen. Trotzdem schließen?</numerusform>
            <numerusform>%n Fotos der Liste wurden noch nicht hochgeladen. Trotzdem schließen?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AlbumFile</name>
    <message>
        <source>Could not write %1</source>
        <translation>%1 konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Line %1 is longer than %2; the album is not read.</source>
        <translation>Zeile %1 ist länger als %2; das Album wird nicht gelesen.</translation>
    </message>
    <message>
        <source>Line %1 holds a stored program value, which albums never contain; the album is not read.</source>
        <translation>Zeile %1 enthält einen gespeicherten Programmwert, den Alben nie enthalten; das Album wird nicht gelesen.</translation>
    </message>
    <message>
        <source>%1, over the limit of %2</source>
        <translation>%1, mehr als die Grenze von %2</translation>
    </message>
</context>
<context>
    <name>AlbumTreeModel</name>
    <message>
        <source>The gallery does not let you add photos to this album.</source>
        <translation>Die Galerie lässt Sie keine Fotos zu diesem Album hinzufügen.</translation>
    </message>
</context>
<context>
    <name>AlbumsPane</name>
    <message>
        <source>Album tags</source>
        <translation>Schlagwörter des Albums</translation>
    </message>
</context>
<context>
    <name>AlbumsTree</name>
    <message>
        <source>Albums</source>
        <translation>Alben</translation>
    </message>
</context>
<context>
    <name>CertificateDialog</name>
    <message>
        <source>Untrusted certificate</source>
        <translation>Nicht vertrauenswürdiges Zertifikat</translation>
    </message>
    <message>
        <source>The certificate of %1 has changed since you trusted it.</source>
        <translation>Das Zertifikat von %1 hat sich geändert, seit Sie ihm vertraut haben.</translation>
    </message>
    <message>
        <source>The system does not trust the certificate of %1.</source>
        <translation>Das System vertraut dem Zertifikat von %1 nicht.</translation>
    </message>
    <message>
        <source>Servers get new certificates, but someone posing as the server would show another one too. Trust the new certificate only if you know that the server changed it.</source>
        <translation>Server erhalten neue Zertifikate, aber auch jemand, der sich als der Server ausgibt, würde ein anderes zeigen. Vertrauen Sie dem neuen Zertifikat nur, wenn Sie wissen, dass der Server es gewechselt hat.</translation>
    </message>
    <message>
        <source>Someone may be posing as the server. Trust the certificate only if you know it is the server&apos;s own, for example because its fingerprint is the one the server&apos;s administrator gave you.</source>
        <translation>Möglicherweise gibt sich jemand als der Server aus. Vertrauen Sie dem Zertifikat nur, wenn Sie wissen, dass es das eigene des Servers ist, zum Beispiel weil sein Fingerabdruck der ist, den Ihnen der Administrator des Servers genannt hat.</translation>
    </message>
    <message>
        <source>%1 (expired)</source>
        <translation>%1 (abgelaufen)</translation>
    </message>
    <message>
        <source>%1 (not yet valid)</source>
        <translation>%1 (noch nicht gültig)</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>Issued to:</source>
        <translation>Ausgestellt für:</translation>
    </message>
    <message>
        <source>Issued by:</source>
        <translation>Ausgestellt von:</translation>
    </message>
    <message>
        <source>Names:</source>
        <translation>Namen:</translation>
    </message>
    <message>
        <source>Valid from:</source>
        <translation>Gültig ab:</translation>
    </message>
    <message>
        <source>Valid until:</source>
        <translation>Gültig bis:</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint:</source>
        <translation>SHA-256-Fingerabdruck:</translation>
    </message>
    <message>
        <source>Trusted before:</source>
        <translation>Bisher vertraut:</translation>
    </message>
    <message>
        <source>&amp;Trust this certificate</source>
        <translation>Diesem Zertifikat &amp;vertrauen</translation>
    </message>
    <message>
        <source>&amp;Refuse</source>
        <translation>&amp;Ablehnen</translation>
    </message>
    <message>
        <source>Why it is not trusted:</source>
        <translation>Warum ihm nicht vertraut wird:</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Shows this help and ends.</source>
        <translation>Zeigt diese Hilfe an und beendet das Programm.</translation>
    </message>
    <message>
        <source>Shows the program&apos;s version and ends.</source>
        <translation>Zeigt die Version des Programms an und beendet es.</translation>
    </message>
    <message>
        <source>Keeps the settings in &lt;file&gt; instead of the user&apos;s settings folder, e.g. for a portable copy.</source>
        <translation>Speichert die Einstellungen in &lt;Datei&gt; statt im Einstellungsordner des Benutzers, z. B. für eine portable Kopie.</translation>
    </message>
    <message>
        <source>file</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Photos, folders and album files to open.</source>
        <translation>Zu öffnende Fotos, Ordner und Albumdateien.</translation>
    </message>
    <message>
        <source>[files...]</source>
        <translation>[Dateien …]</translation>
    </message>
    <message>
        <source>--config needs a file name, not a folder: &quot;%1&quot;</source>
        <translation>--config braucht einen Dateinamen, keinen Ordner: „%1“</translation>
    </message>
    <message>
        <source>No such file or folder: %1</source>
        <translation>Datei oder Ordner nicht gefunden: %1</translation>
    </message>
    <message>
        <source>Try &quot;velbrin --help&quot;.</source>
        <translation>Versuchen Sie „velbrin --help“.</translation>
    </message>
    <message>
        <source>Uploads photos to Gallery2 and Piwigo web galleries. Photos, folders and album files (*.g2a) given here are opened as if dropped onto the photo list; when Velbrin runs already with the same settings, it opens them.</source>
        <translation>Lädt Fotos in Gallery2- und Piwigo-Webgalerien hoch. Hier angegebene Fotos, Ordner und Albumdateien (*.g2a) werden geöffnet, als wären sie auf die Fotoliste gezogen worden; läuft Velbrin bereits mit denselben Einstellungen, öffnet es sie.</translation>
    </message>
</context>
<context>
    <name>GalleryAnswer</name>
    <message>
        <source>The gallery refused without saying why.</source>
        <translation>Die Galerie hat abgelehnt, ohne einen Grund zu nennen.</translation>
    </message>
</context>
<context>
    <name>GalleryBackend</name>
    <message>
        <source>Another gallery command is still running.</source>
        <translation>Ein anderer Galeriebefehl läuft noch.</translation>
    </message>
    <message>
        <source>No answer object was given for the gallery command.</source>
        <translation>Für den Galeriebefehl wurde kein Antwortobjekt übergeben.</translation>
    </message>
    <message>
        <source>This gallery cannot put a photo it holds into another album.</source>
        <translation>Diese Galerie kann ein Foto, das sie schon hat, nicht in ein weiteres Album legen.</translation>
    </message>
</context>
<context>
    <name>GallerySession</name>
    <message>
        <source>Connection Error</source>
        <translation>Verbindungsfehler</translation>
    </message>
    <message>
        <source>The gallery ended the session, and logging in again failed:
%1
Connect again when the server is reachable.</source>
        <translation>Die Galerie hat die Sitzung beendet, und die erneute Anmeldung ist gescheitert:
%1
Verbinden Sie sich erneut, sobald der Server erreichbar ist.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The server still treats Velbrin as a guest.</source>
        <translation>Der Server behandelt Velbrin weiterhin als Gast.</translation>
    </message>
    <message>
        <source>No albums</source>
        <translation>Keine Alben</translation>
    </message>
    <message>
        <source>The server lists no album that %1 may add photos to.
The server says: %2</source>
        <translation>Der Server nennt kein Album, in das %1 Fotos hochladen darf.
Der Server meldet: %2</translation>
    </message>
    <message>
        <source>New album</source>
        <translation>Neues Album</translation>
    </message>
    <message>
        <source>The album was not created.
%1</source>
        <translation>Das Album wurde nicht angelegt.
%1</translation>
    </message>
    <message>
        <source>The gallery refused to create the album: %1</source>
        <translation>Die Galerie hat das Anlegen des Albums abgelehnt: %1</translation>
    </message>
    <message>
        <source>
%1 may not create albums in that album.</source>
        <translation>
%1 darf in diesem Album keine Alben anlegen.</translation>
    </message>
    <message>
        <source>
That album is gone from the server, or %1 may not see it. Reload the albums and choose again.</source>
        <translation>
Dieses Album gibt es auf dem Server nicht mehr, oder %1 darf es nicht sehen. Laden Sie die Alben neu und wählen Sie erneut.</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Untrusted certificate</source>
        <translation>Nicht vertrauenswürdiges Zertifikat</translation>
    </message>
</context>
<context>
    <name>HelpLauncher</name>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>No web browser could be started. The help is at:
%1</source>
        <translation>Es konnte kein Webbrowser gestartet werden. Die Hilfe finden Sie hier:
%1</translation>
    </message>
</context>
<context>
    <name>HttpEngine</name>
    <message>
        <source>Another request is still running.</source>
        <translation>Eine andere Anfrage läuft noch.</translation>
    </message>
    <message>
        <source>No server address is set.</source>
        <translation>Es ist keine Serveradresse eingestellt.</translation>
    </message>
    <message>
        <source>The gallery address &quot;%1&quot; cannot be used. Write it as gallery.example.org, gallery.example.org:8080/gallery2 or https://example.org/gallery2.</source>
        <translation>Die Galerieadresse „%1“ kann nicht verwendet werden. Schreiben Sie sie als gallery.example.org, gallery.example.org:8080/gallery2 oder https://example.org/gallery2.</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>The server did not answer within %1 seconds.</source>
        <translation>Der Server hat nicht innerhalb von %1 Sekunden geantwortet.</translation>
    </message>
    <message>
        <source>The certificate of %1 has changed since you trusted it, and the system does not trust the new one:
%2</source>
        <translation>Das Zertifikat von %1 hat sich geändert, seit Sie ihm vertraut haben, und das System vertraut dem neuen nicht:
%2</translation>
    </message>
    <message>
        <source>The system does not trust the certificate of %1:
%2</source>
        <translation>Das System vertraut dem Zertifikat von %1 nicht:
%2</translation>
    </message>
    <message>
        <source>The server at %1 did not answer with HTTPS. Check whether the address should start with http://
(%2)</source>
        <translation>Der Server unter %1 hat nicht mit HTTPS geantwortet. Prüfen Sie, ob die Adresse mit http:// beginnen sollte.
(%2)</translation>
    </message>
    <message>
        <source>The proxy server %1 asks for a login, and none was given or accepted.</source>
        <translation>Der Proxy-Server %1 verlangt eine Anmeldung, und es wurde keine angegeben oder angenommen.</translation>
    </message>
    <message>
        <source>The server did not finish its answer within %1 seconds.</source>
        <translation>Der Server hat seine Antwort nicht binnen %1 Sekunden beendet.</translation>
    </message>
    <message>
        <source>The server closed the connection before it answered.</source>
        <translation>Der Server hat die Verbindung geschlossen, bevor er antwortete.</translation>
    </message>
    <message>
        <source>Nothing answers at %1: the connection was refused. Check the address and port, and whether the gallery&apos;s web server is running.</source>
        <translation>Unter %1 antwortet nichts: Die Verbindung wurde abgelehnt. Prüfen Sie Adresse und Port und ob der Webserver der Galerie läuft.</translation>
    </message>
    <message>
        <source>The server&apos;s answer is too large (over %1).</source>
        <translation>Die Antwort des Servers ist zu groß (über %1).</translation>
    </message>
</context>
<context>
    <name>LoadProgressView</name>
    <message>
        <source>Loading images...</source>
        <translation>Bilder werden geladen …</translation>
    </message>
    <message>
        <source>Loading image %1 from %2.</source>
        <translation>Bild %1 von %2 wird geladen.</translation>
    </message>
    <message>
        <source>Already in the list: %1</source>
        <translation>Bereits in der Liste: %1</translation>
    </message>
    <message numerus="yes">
        <source>Loaded %n photo(s)</source>
        <translation>
            <numerusform>%n Foto geladen</numerusform>
            <numerusform>%n Fotos geladen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MainActions</name>
    <message>
        <source>Add photos for send</source>
        <translation>Fotos zum Hochladen hinzufügen</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>Open album from existing file</source>
        <translation>Album aus einer vorhandenen Datei öffnen</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Save album from current images</source>
        <translation>Die Fotos der Liste als Album speichern</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Ctrl+G</source>
        <translation>Ctrl+G</translation>
    </message>
    <message>
        <source>Show/Hide albums tree</source>
        <translation>Albenbaum ein-/ausblenden</translation>
    </message>
    <message>
        <source>Show/Hide property window</source>
        <translation>Eigenschaftenfenster ein-/ausblenden</translation>
    </message>
    <message>
        <source>Show Options Dialog</source>
        <translation>Einstellungsdialog anzeigen</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Show Help Topics</source>
        <translation>Hilfethemen anzeigen</translation>
    </message>
    <message>
        <source>Show About Dialog</source>
        <translation>Informationen über Velbrin anzeigen</translation>
    </message>
    <message>
        <source>Create an album on the gallery in the chosen album</source>
        <translation>Ein Album in der Galerie im ausgewählten Album anlegen</translation>
    </message>
    <message>
        <source>Delete selected items from list</source>
        <translation>Ausgewählte Fotos aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Rotate selected items left</source>
        <translation>Ausgewählte Fotos nach links drehen</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Ctrl+L</translation>
    </message>
    <message>
        <source>Rotate selected items right</source>
        <translation>Ausgewählte Fotos nach rechts drehen</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation>Ctrl+R</translation>
    </message>
    <message>
        <source>Flip selected items</source>
        <translation>Ausgewählte Fotos spiegeln</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Connection</source>
        <translation>&amp;Verbindung</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;Add photos</source>
        <translation>Fotos &amp;hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Open album</source>
        <translation>Album ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Save album</source>
        <translation>Album &amp;speichern</translation>
    </message>
    <message>
        <source>Ctrl+Shift+C</source>
        <translation>Ctrl+Shift+C</translation>
    </message>
    <message>
        <source>S&amp;end photos</source>
        <translation>Fotos hoch&amp;laden</translation>
    </message>
    <message>
        <source>&amp;Albums tree</source>
        <translation>&amp;Albenbaum</translation>
    </message>
    <message>
        <source>&amp;Property window</source>
        <translation>&amp;Eigenschaften</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber Velbrin</translation>
    </message>
    <message>
        <source>&amp;Reload albums</source>
        <translation>Alben neu &amp;laden</translation>
    </message>
    <message>
        <source>&amp;New album…</source>
        <translation>&amp;Neues Album …</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Rotate &amp;left</source>
        <translation>Nach &amp;links drehen</translation>
    </message>
    <message>
        <source>Rotate &amp;right</source>
        <translation>Nach &amp;rechts drehen</translation>
    </message>
    <message>
        <source>&amp;Flip</source>
        <translation>&amp;Spiegeln</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Close Velbrin</source>
        <translation>Velbrin schließen</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>Log in to the gallery set in the options and load its albums</source>
        <translation>Bei der in den Einstellungen angegebenen Galerie anmelden und ihre Alben laden</translation>
    </message>
    <message>
        <source>Send the photos to the chosen album</source>
        <translation>Die Fotos in das gewählte Album hochladen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Velbrin</source>
        <translation>Velbrin</translation>
    </message>
    <message>
        <source>Operation in progress...</source>
        <translation>Vorgang läuft …</translation>
    </message>
    <message>
        <source>Gallery</source>
        <translation>Galerie</translation>
    </message>
    <message>
        <source>The gallery had ended the session; logged in again.</source>
        <translation>Die Galerie hatte die Sitzung beendet; Velbrin hat sich erneut angemeldet.</translation>
    </message>
    <message>
        <source>Can&apos;t connect</source>
        <translation>Verbindung nicht möglich</translation>
    </message>
    <message>
        <source>Set connection parameters</source>
        <translation>Bitte geben Sie in den Einstellungen die Verbindungsdaten ein</translation>
    </message>
    <message>
        <source>Upload running</source>
        <translation>Hochladen läuft</translation>
    </message>
    <message>
        <source>An upload is running. Stop it and close?</source>
        <translation>Es werden gerade Fotos hochgeladen. Abbrechen und schließen?</translation>
    </message>
    <message>
        <source>Choose files</source>
        <translation>Dateien auswählen</translation>
    </message>
    <message>
        <source>Item count: %1</source>
        <translation>Anzahl: %1</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über Velbrin</translation>
    </message>
    <message>
        <source>&lt;b&gt;Connected&lt;/b&gt;</source>
        <translation>&lt;b&gt;Verbunden&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Not connected&lt;/b&gt;</source>
        <translation>&lt;b&gt;Nicht verbunden&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Please wait: the gallery is still answering the last request.</source>
        <translation>Bitte warten: Die Galerie beantwortet noch die letzte Anfrage.</translation>
    </message>
    <message>
        <source>Loading albums...</source>
        <translation>Alben werden geladen …</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Choose album first!</source>
        <translation>Bitte wählen Sie zuerst ein Album aus!</translation>
    </message>
    <message>
        <source>Images (*.jpg *.jpeg *.png)</source>
        <translation>Bilder (*.jpg *.jpeg *.png)</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Verbunden mit %1</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Add your photos to send them to your gallery</source>
        <translation>Fügen Sie Fotos hinzu, um sie in Ihre Galerie hochzuladen</translation>
    </message>
    <message>
        <source>Velbrin %1

Uploads photos with their titles, summaries, tags and descriptions
to Gallery2 and Piwigo web galleries.

Developed by:
the Velbrin developers</source>
        <translation>Velbrin %1

Lädt Fotos mit Titeln, Zusammenfassungen, Schlagwörtern und Beschreibungen
in Gallery2- und Piwigo-Webgalerien hoch.

Entwickelt von:
den Velbrin-Entwicklern</translation>
    </message>
    <message>
        <source>Connecting to the gallery...</source>
        <translation>Verbindung zur Galerie wird hergestellt...</translation>
    </message>
    <message>
        <source>Look only</source>
        <translation>Nur ansehen</translation>
    </message>
    <message>
        <source>%1
The albums are shown greyed, and no photos can be sent to them. To upload, log in as an administrator of the gallery.</source>
        <translation>%1
Die Alben werden grau angezeigt, und es können keine Fotos in sie hochgeladen werden. Melden Sie sich zum Hochladen als Administrator der Galerie an.</translation>
    </message>
    <message>
        <source>Can&apos;t send</source>
        <translation>Hochladen nicht möglich</translation>
    </message>
    <message>
        <source>Photos cannot be sent to %1.
%2</source>
        <translation>In %1 können keine Fotos hochgeladen werden.
%2</translation>
    </message>
</context>
<context>
    <name>NetworkPrompts</name>
    <message>
        <source>Connecting to the gallery...</source>
        <translation>Verbindung zur Galerie wird hergestellt...</translation>
    </message>
</context>
<context>
    <name>NewAlbumDialog</name>
    <message>
        <source>New album</source>
        <translation>Neues Album</translation>
    </message>
    <message>
        <source>Create under:</source>
        <translation>Anlegen in:</translation>
    </message>
    <message>
        <source>&amp;Title:</source>
        <translation>&amp;Titel:</translation>
    </message>
    <message>
        <source>&amp;Summary:</source>
        <translation>&amp;Zusammenfassung:</translation>
    </message>
    <message>
        <source>&amp;Description:</source>
        <translation>&amp;Beschreibung:</translation>
    </message>
    <message>
        <source>Gallery2 does not keep a summary for a new album: add it in the gallery&apos;s web pages.</source>
        <translation>Gallery2 speichert für ein neues Album keine Zusammenfassung: Fügen Sie sie auf den Webseiten der Galerie hinzu.</translation>
    </message>
    <message>
        <source>Piwigo shows it before the description.</source>
        <translation>Piwigo zeigt sie vor der Beschreibung.</translation>
    </message>
</context>
<context>
    <name>NewAlbumView</name>
    <message>
        <source>New album</source>
        <translation>Neues Album</translation>
    </message>
    <message>
        <source>Choose the album to create the new album in.</source>
        <translation>Wählen Sie das Album, in dem das neue Album angelegt werden soll.</translation>
    </message>
    <message>
        <source>Creating album...</source>
        <translation>Album wird angelegt …</translation>
    </message>
    <message>
        <source>The album &quot;%1&quot; was created, but the server does not list it among the albums you may add photos to.</source>
        <translation>Das Album „%1“ wurde angelegt, aber der Server führt es nicht unter den Alben, in die Sie Fotos hochladen dürfen.</translation>
    </message>
</context>
<context>
    <name>OptDialog</name>
    <message>
        <source>Options</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Resize images before upload</source>
        <translation>Bilder vor dem Hochladen verkleinern</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>Write tags into the photos when the album has no tag field</source>
        <translation>Schlagwörter in die Fotos schreiben, wenn das Album kein Schlagwortfeld hat</translation>
    </message>
    <message>
        <source>Take a photo&apos;s title from its own caption when the header is empty</source>
        <translation>Leere Überschrift eines Fotos aus seiner eigenen Bildbeschreibung übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Password not loaded</source>
        <translation>Passwort nicht geladen</translation>
    </message>
    <message>
        <source>Password not saved</source>
        <translation>Passwort nicht gespeichert</translation>
    </message>
    <message>
        <source>Settings not saved</source>
        <translation>Einstellungen nicht gespeichert</translation>
    </message>
    <message>
        <source>The settings could not be written to %1.</source>
        <translation>Die Einstellungen konnten nicht in %1 geschrieben werden.</translation>
    </message>
    <message>
        <source>Gallery &amp;Url:</source>
        <translation>Galerie-&amp;URL:</translation>
    </message>
    <message>
        <source>&amp;Login:</source>
        <translation>&amp;Benutzername:</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Passwort:</translation>
    </message>
    <message>
        <source>&amp;Width:</source>
        <translation>Brei&amp;te:</translation>
    </message>
    <message>
        <source>&amp;Height:</source>
        <translation>&amp;Höhe:</translation>
    </message>
    <message>
        <source>&amp;Quality:</source>
        <translation>&amp;Qualität:</translation>
    </message>
    <message>
        <source>Find out from the address</source>
        <translation>An der Adresse erkennen</translation>
    </message>
    <message>
        <source>Gallery 2</source>
        <translation>Gallery 2</translation>
    </message>
    <message>
        <source>Piwigo</source>
        <translation>Piwigo</translation>
    </message>
    <message>
        <source>Server &amp;type:</source>
        <translation>Server&amp;typ:</translation>
    </message>
    <message>
        <source>Connect when Velbrin starts</source>
        <translation>Beim Start von Velbrin verbinden</translation>
    </message>
    <message>
        <source>gallery.example.org or https://example.org/gallery2</source>
        <translation>gallery.example.org oder https://example.org/gallery2</translation>
    </message>
    <message>
        <source>A Piwigo 16 API key works too: its id (pkid-…) as login, its secret as password.</source>
        <translation>Auch ein API-Schlüssel von Piwigo 16 geht: seine Kennung (pkid-…) als Benutzername, sein Geheimnis als Passwort.</translation>
    </message>
</context>
<context>
    <name>PasswordVault</name>
    <message>
        <source>The saved password cannot be read: it was saved by another user, or its key in the system&apos;s secret store is gone. Enter the password again.</source>
        <translation>Das gespeicherte Passwort kann nicht gelesen werden: Es wurde von einem anderen Benutzer gespeichert, oder sein Schlüssel im Passwortspeicher des Systems ist nicht mehr vorhanden. Geben Sie das Passwort erneut ein.</translation>
    </message>
    <message>
        <source>The saved password cannot be read because the system&apos;s secret store cannot be reached:
%1
Enter the password again.</source>
        <translation>Das gespeicherte Passwort kann nicht gelesen werden, weil der Passwortspeicher des Systems nicht erreichbar ist:
%1
Geben Sie das Passwort erneut ein.</translation>
    </message>
    <message>
        <source>The password was not saved because the system&apos;s secret store cannot be reached:
%1
It stays in effect until the program ends; enter it again at the next start.</source>
        <translation>Das Passwort wurde nicht gespeichert, weil der Passwortspeicher des Systems nicht erreichbar ist:
%1
Es gilt, bis das Programm beendet wird; geben Sie es beim nächsten Start erneut ein.</translation>
    </message>
    <message>
        <source>The saved password cannot be read: its stored value was changed or damaged, or it was saved with a different key than the one in the system&apos;s secret store. Enter the password again.</source>
        <translation>Das gespeicherte Passwort kann nicht gelesen werden: Sein gespeicherter Wert wurde verändert oder beschädigt, oder es wurde mit einem anderen Schlüssel gespeichert als dem im Passwortspeicher des Systems. Geben Sie das Passwort erneut ein.</translation>
    </message>
</context>
<context>
    <name>PhotoPropEditor</name>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Header</source>
        <translation>Überschrift</translation>
    </message>
    <message>
        <source>Subheader</source>
        <translation>Unterüberschrift</translation>
    </message>
    <message>
        <source>Tags are comma separated values</source>
        <translation>Schlagwörter durch Kommas getrennt</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Schlagwörter</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>No photo selected</source>
        <translation>Kein Foto ausgewählt</translation>
    </message>
    <message>
        <source>different values</source>
        <translation>verschiedene Werte</translation>
    </message>
    <message numerus="yes">
        <source>%n photo(s) selected</source>
        <translation>
            <numerusform>%n Foto ausgewählt</numerusform>
            <numerusform>%n Fotos ausgewählt</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PiwigoClient</name>
    <message>
        <source>Piwigo accepted the login, but still serves Velbrin as a guest: its session cookie did not come back. Check the address (http or https, the host name).</source>
        <translation>Piwigo hat die Anmeldung angenommen, behandelt Velbrin aber weiter als Gast: sein Sitzungs-Cookie kam nicht zurück. Prüfen Sie die Adresse (http oder https, den Rechnernamen).</translation>
    </message>
    <message>
        <source>Piwigo serves Velbrin as a guest: the session ended.</source>
        <translation>Piwigo behandelt Velbrin als Gast: die Sitzung ist beendet.</translation>
    </message>
    <message>
        <source>Top level</source>
        <translation>Oberste Ebene</translation>
    </message>
    <message>
        <source>Piwigo made the album but did not say its number. Reload the albums to see it.</source>
        <translation>Piwigo hat das Album angelegt, aber seine Nummer nicht genannt. Laden Sie die Alben neu, um es zu sehen.</translation>
    </message>
    <message>
        <source>Piwigo took the photo&apos;s last piece but named no photo for it.</source>
        <translation>Piwigo hat das letzte Stück des Fotos angenommen, aber kein Foto dazu genannt.</translation>
    </message>
    <message>
        <source>The photo was stored, but not its texts and tags: %1</source>
        <translation>Das Foto wurde gespeichert, aber nicht seine Texte und Schlagwörter: %1</translation>
    </message>
    <message>
        <source>The photo was stored, but not its texts and tags: the tag &quot;%1&quot; could not be made. %2</source>
        <translation>Das Foto wurde gespeichert, aber nicht seine Texte und Schlagwörter: das Schlagwort „%1“ konnte nicht angelegt werden. %2</translation>
    </message>
    <message>
        <source>Piwigo refused: %1 may not add photos or albums through its web API. On a standard Piwigo only administrators may: log in as one, or ask the gallery&apos;s administrator for the rights.</source>
        <translation>Piwigo hat abgelehnt: %1 darf über die Web-API keine Fotos oder Alben hinzufügen. In einem gewöhnlichen Piwigo dürfen das nur Administratoren: melden Sie sich als einer an, oder bitten Sie den Administrator der Galerie um die Rechte.</translation>
    </message>
    <message>
        <source>Piwigo lets only its administrators add photos and albums: %1 may look at the albums, but not upload.</source>
        <translation>Piwigo lässt nur seine Administratoren Fotos und Alben hinzufügen: %1 darf die Alben ansehen, aber nichts hochladen.</translation>
    </message>
    <message>
        <source>Piwigo did not keep piece %1 of %2 of the photo.</source>
        <translation>Piwigo hat Teil %1 von %2 des Fotos nicht behalten.</translation>
    </message>
    <message>
        <source>Piwigo is still putting the photo together from its pieces. Send it again in a moment.</source>
        <translation>Piwigo setzt das Foto noch aus seinen Teilen zusammen. Laden Sie es gleich noch einmal hoch.</translation>
    </message>
    <message>
        <source>a text</source>
        <translation>einen Text</translation>
    </message>
    <message>
        <source>the title &quot;%1&quot;</source>
        <translation>den Titel „%1“</translation>
    </message>
    <message>
        <source>the file name &quot;%1&quot;</source>
        <translation>den Dateinamen „%1“</translation>
    </message>
    <message>
        <source>the description</source>
        <translation>die Beschreibung</translation>
    </message>
    <message>
        <source>the album&apos;s name</source>
        <translation>den Namen des Albums</translation>
    </message>
    <message>
        <source>a tag</source>
        <translation>ein Schlagwort</translation>
    </message>
    <message>
        <source>the tag &quot;%1&quot;</source>
        <translation>das Schlagwort „%1“</translation>
    </message>
    <message>
        <source>Piwigo cannot store %1: its database takes no emoji or other characters of four bytes in UTF-8.</source>
        <translation>Piwigo kann %1 nicht speichern: Seine Datenbank nimmt keine Emojis und keine anderen Zeichen, die in UTF-8 vier Bytes lang sind.</translation>
    </message>
    <message>
        <source>The album no longer exists on the gallery.</source>
        <translation>Das Album gibt es in der Galerie nicht mehr.</translation>
    </message>
    <message>
        <source>The album no longer exists on the gallery: Piwigo kept the photo outside any album, in its lounge.</source>
        <translation>Das Album gibt es in der Galerie nicht mehr: Piwigo hat das Foto außerhalb aller Alben behalten, in seiner Lounge.</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Photo: %1, all: %2</source>
        <translation>Foto: %1, gesamt: %2</translation>
    </message>
    <message>
        <source>All: %1</source>
        <translation>Gesamt: %1</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Time elapsed: %1</source>
        <translation>Verstrichene Zeit: %1</translation>
    </message>
    <message>
        <source>Sent; waiting for the gallery to answer...</source>
        <translation>Gesendet; warte auf die Antwort der Galerie …</translation>
    </message>
</context>
<context>
    <name>Prompter</name>
    <message>
        <source>The photo list has unsaved changes.</source>
        <translation>Die Fotoliste hat ungespeicherte Änderungen.</translation>
    </message>
    <message>
        <source>The album %1 has unsaved changes.</source>
        <translation>Das Album %1 hat ungespeicherte Änderungen.</translation>
    </message>
    <message>
        <source>Do you want to save them as an album?</source>
        <translation>Möchten Sie sie als Album speichern?</translation>
    </message>
    <message>
        <source>Unsaved changes</source>
        <translation>Ungespeicherte Änderungen</translation>
    </message>
</context>
<context>
    <name>ProxyLoginDialog</name>
    <message>
        <source>Proxy login</source>
        <translation>Anmeldung am Proxy</translation>
    </message>
    <message>
        <source>The proxy server %1 asks for a login.</source>
        <translation>Der Proxy-Server %1 verlangt eine Anmeldung.</translation>
    </message>
    <message>
        <source>The proxy server %1 did not accept the login of %2.</source>
        <translation>Der Proxy-Server %1 hat die Anmeldung von %2 nicht angenommen.</translation>
    </message>
    <message>
        <source>It names itself “%1”.</source>
        <translation>Er nennt sich „%1“.</translation>
    </message>
    <message>
        <source>The password is kept only until Velbrin ends.</source>
        <translation>Das Passwort wird nur aufbewahrt, bis Velbrin beendet wird.</translation>
    </message>
    <message>
        <source>&amp;User name:</source>
        <translation>&amp;Benutzername:</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Passwort:</translation>
    </message>
</context>
<context>
    <name>ReducedDecode</name>
    <message>
        <source>out of memory</source>
        <translation>nicht genug Speicher</translation>
    </message>
    <message>
        <source>the PNG cannot be read: %1</source>
        <translation>das PNG kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>an interlaced PNG of %1 x %2 pixels needs %3 to read at this size, over the limit of %4</source>
        <translation>ein Interlaced-PNG mit %1 x %2 Pixeln braucht %3, um in dieser Größe gelesen zu werden, mehr als die Grenze von %4</translation>
    </message>
</context>
<context>
    <name>RegularFileText</name>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>%1, over the limit of %2</source>
        <translation>%1, mehr als die Grenze von %2</translation>
    </message>
</context>
<context>
    <name>RemoteGallery</name>
    <message>
        <source>The server&apos;s answer was not understood (HTTP status %1).</source>
        <translation>Die Antwort des Servers wurde nicht verstanden (HTTP-Status %1).</translation>
    </message>
    <message>
        <source>The server&apos;s answer was not understood (HTTP status %1, page &quot;%2&quot;).</source>
        <translation>Die Antwort des Servers wurde nicht verstanden (HTTP-Status %1, Seite „%2“).</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Velbrin runs already with these settings but did not answer: %1</source>
        <translation>Velbrin läuft bereits mit diesen Einstellungen, hat aber nicht geantwortet: %1</translation>
    </message>
    <message>
        <source>Later starts cannot hand their files to this one: %1</source>
        <translation>Später gestartete Programme können ihre Dateien nicht an dieses übergeben: %1</translation>
    </message>
</context>
<context>
    <name>ThumbViewer</name>
    <message>
        <source>&lt;b&gt;File: &lt;/b&gt;%1&lt;br&gt;&lt;b&gt;Size: &lt;/b&gt;%2 Kb&lt;br&gt;&lt;b&gt;Created: &lt;/b&gt;%3&lt;br&gt;&lt;b&gt;Modified: &lt;/b&gt;%4&lt;br&gt;&lt;b&gt;Dimensions: &lt;/b&gt;%5x%6</source>
        <translation>&lt;b&gt;Datei: &lt;/b&gt;%1&lt;br&gt;&lt;b&gt;Größe: &lt;/b&gt;%2 KB&lt;br&gt;&lt;b&gt;Erstellt: &lt;/b&gt;%3&lt;br&gt;&lt;b&gt;Geändert: &lt;/b&gt;%4&lt;br&gt;&lt;b&gt;Abmessungen: &lt;/b&gt;%5×%6</translation>
    </message>
    <message>
        <source>Drop photos here or press Ctrl+N</source>
        <translation>Fotos hierher ziehen oder Strg+N drücken</translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;b&gt;No picture: &lt;/b&gt;%1</source>
        <translation>&lt;br&gt;&lt;b&gt;Kein Bild: &lt;/b&gt;%1</translation>
    </message>
    <message>
        <source>Photos</source>
        <translation>Fotos</translation>
    </message>
    <message>
        <source>Photos not added</source>
        <translation>Fotos nicht hinzugefügt</translation>
    </message>
    <message>
        <source>These files were not added:</source>
        <translation>Diese Dateien wurden nicht hinzugefügt:</translation>
    </message>
    <message>
        <source>Album not opened</source>
        <translation>Album nicht geöffnet</translation>
    </message>
    <message>
        <source>The album file could not be opened:</source>
        <translation>Die Albumdatei konnte nicht geöffnet werden:</translation>
    </message>
</context>
<context>
    <name>TransferEstimate</name>
    <message>
        <source>about %1:%2:%3 left</source>
        <translation>noch etwa %1:%2:%3</translation>
    </message>
    <message>
        <source>about %1:%2 left</source>
        <translation>noch etwa %1:%2</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
</context>
<context>
    <name>UploadData</name>
    <message>
        <source>%1 changed while it was being sent.</source>
        <translation>%1 wurde während des Sendens geändert.</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
</context>
<context>
    <name>UploadPreparer</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Error open file %1</source>
        <translation>Fehler beim Öffnen der Datei %1</translation>
    </message>
    <message>
        <source>could not open file</source>
        <translation>Datei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Error save image</source>
        <translation>Fehler beim Speichern des Bildes</translation>
    </message>
    <message>
        <source>Error get tmp dir</source>
        <translation>Fehler beim Ermitteln des temporären Ordners</translation>
    </message>
    <message>
        <source>no temporary folder</source>
        <translation>kein temporärer Ordner</translation>
    </message>
    <message>
        <source>could not write metadata</source>
        <translation>Metadaten konnten nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Error save turned image to file %1</source>
        <translation>Fehler beim Speichern des gedrehten Bildes in die Datei %1</translation>
    </message>
    <message>
        <source>could not save turned image</source>
        <translation>gedrehtes Bild konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>could not open turned file</source>
        <translation>gedrehte Datei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>file not found</source>
        <translation>Datei nicht gefunden</translation>
    </message>
    <message>
        <source>could not read metadata</source>
        <translation>Metadaten konnten nicht gelesen werden</translation>
    </message>
    <message>
        <source>Error save resized image to file %1</source>
        <translation>Fehler beim Speichern des verkleinerten Bildes in die Datei %1</translation>
    </message>
    <message>
        <source>could not save resized image</source>
        <translation>verkleinertes Bild konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>File %1 doesn&apos;t exist!</source>
        <translation>Die Datei %1 existiert nicht!</translation>
    </message>
    <message>
        <source>resized file missing</source>
        <translation>verkleinerte Datei fehlt</translation>
    </message>
    <message>
        <source>could not open resized file</source>
        <translation>verkleinerte Datei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>The file %1 is empty (0 bytes).</source>
        <translation>Die Datei %1 ist leer (0 Byte).</translation>
    </message>
    <message>
        <source>empty file</source>
        <translation>leere Datei</translation>
    </message>
    <message>
        <source>Error read image</source>
        <translation>Fehler beim Lesen des Bildes</translation>
    </message>
    <message>
        <source>The picture in %1 could not be decoded: its data is damaged or incomplete.</source>
        <translation>Das Bild in %1 konnte nicht dekodiert werden: Seine Daten sind beschädigt oder unvollständig.</translation>
    </message>
    <message>
        <source>could not decode image</source>
        <translation>Bild konnte nicht dekodiert werden</translation>
    </message>
    <message>
        <source>The picture in %1 is %2 x %3 pixels: pictures of more than %4 megapixels are not decoded.</source>
        <translation>Das Bild in %1 hat %2 x %3 Pixel: Bilder mit mehr als %4 Megapixeln werden nicht dekodiert.</translation>
    </message>
    <message>
        <source>picture of %1 x %2 pixels too large</source>
        <translation>Bild mit %1 x %2 Pixeln zu groß</translation>
    </message>
    <message>
        <source>%1 cannot be sent: %2.</source>
        <translation>%1 kann nicht gesendet werden: %2.</translation>
    </message>
    <message>
        <source>file of %1, over the limit of %2</source>
        <translation>Datei mit %1, mehr als die Grenze von %2</translation>
    </message>
</context>
<context>
    <name>UploadRun</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 was not accepted.
%2</source>
        <translation>%1 wurde nicht angenommen.
%2</translation>
    </message>
    <message>
        <source>sent in full, but no answer came; it may be in the album: %1</source>
        <translation>vollständig gesendet, aber ohne Antwort; es ist vielleicht schon im Album: %1</translation>
    </message>
    <message>
        <source>%1 may not add photos to &quot;%2&quot;. Ask the gallery&apos;s administrator for that right, or choose another album.</source>
        <translation>%1 darf keine Fotos zu „%2“ hinzufügen. Bitten Sie den Administrator der Galerie um dieses Recht, oder wählen Sie ein anderes Album.</translation>
    </message>
    <message>
        <source>%1, probably larger than the server accepts</source>
        <translation>%1, wahrscheinlich größer, als der Server annimmt</translation>
    </message>
    <message>
        <source>Turn on &quot;Resize images before upload&quot; in the options, or ask the server&apos;s administrator to raise its upload limits.</source>
        <translation>Schalten Sie in den Einstellungen „Bilder vor dem Hochladen verkleinern“ ein, oder bitten Sie den Administrator des Servers, seine Grenzen für das Hochladen zu erhöhen.</translation>
    </message>
    <message>
        <source>The album &quot;%1&quot; no longer exists on the gallery. Choose another album and send again: the photos not sent yet go then.</source>
        <translation>Das Album „%1“ gibt es in der Galerie nicht mehr. Wählen Sie ein anderes Album und laden Sie erneut hoch: Dann gehen die noch nicht gesendeten Fotos.</translation>
    </message>
    <message>
        <source>photo %1</source>
        <translation>Foto %1</translation>
    </message>
    <message>
        <source>“%1” (photo %2)</source>
        <translation>„%1“ (Foto %2)</translation>
    </message>
    <message>
        <source>already in the gallery as %1</source>
        <translation>schon in der Galerie als %1</translation>
    </message>
    <message>
        <source>%1 was not accepted.
%2
Retry sends it, and the photos after it, without those characters.</source>
        <translation>%1 wurde nicht angenommen.
%2
„Wiederholen“ sendet es und die Fotos danach ohne diese Zeichen.</translation>
    </message>
</context>
<context>
    <name>UploadRunView</name>
    <message>
        <source>Send photos</source>
        <translation>Fotos hochladen</translation>
    </message>
    <message>
        <source>There are no photos to send. Add photos first.</source>
        <translation>Es gibt keine Fotos zum Hochladen. Fügen Sie zuerst Fotos hinzu.</translation>
    </message>
    <message>
        <source>Unsent only</source>
        <translation>Nur fehlende</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Album tags</source>
        <translation>Schlagwörter des Albums</translation>
    </message>
    <message>
        <source>Add the album&apos;s tags (%1) to each photo?</source>
        <translation>Die Schlagwörter des Albums (%1) zu jedem Foto hinzufügen?</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>This album has no tag field.
The tags are written into the uploaded photos as IPTC keywords instead, which the gallery reads.</source>
        <translation>Dieses Album hat kein Schlagwortfeld.
Die Schlagwörter werden stattdessen als IPTC-Stichwörter in die hochgeladenen Fotos geschrieben; die Galerie liest sie dort aus.</translation>
    </message>
    <message>
        <source>This album has no tag field.
The tags are not sent.</source>
        <translation>Dieses Album hat kein Schlagwortfeld.
Die Schlagwörter werden nicht gesendet.</translation>
    </message>
    <message>
        <source>Sending file %1 (%2 from %3)</source>
        <translation>Datei %1 wird hochgeladen (%2 von %3)</translation>
    </message>
    <message>
        <source>Total progress</source>
        <translation>Gesamtfortschritt</translation>
    </message>
    <message>
        <source>%1 was not sent.
%2</source>
        <translation>%1 wurde nicht hochgeladen.
%2</translation>
    </message>
    <message>
        <source>Upload failed</source>
        <translation>Hochladen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message numerus="yes">
        <source>These photos were not sent:</source>
        <translation>
            <numerusform>Dieses Foto wurde nicht hochgeladen:</numerusform>
            <numerusform>Diese Fotos wurden nicht hochgeladen:</numerusform>
        </translation>
    </message>
    <message>
        <source>Upload cancelled</source>
        <translation>Hochladen abgebrochen</translation>
    </message>
    <message>
        <source>Upload finished</source>
        <translation>Hochladen abgeschlossen</translation>
    </message>
    <message numerus="yes">
        <source>All %n photo(s) were sent already. Send them again?</source>
        <translation>
            <numerusform>Das Foto wurde bereits hochgeladen. Noch einmal hochladen?</numerusform>
            <numerusform>Alle %n Fotos wurden bereits hochgeladen. Noch einmal hochladen?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Send only the %n photo(s) not sent yet, or all %1 again?</source>
        <translation>
            <numerusform>Nur das eine noch nicht hochgeladene Foto hochladen oder alle %1 noch einmal?</numerusform>
            <numerusform>Nur die %n noch nicht hochgeladenen Fotos hochladen oder alle %1 noch einmal?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Cancelled: %1 of %n photo(s) sent to %2.</source>
        <translation>
            <numerusform>Abgebrochen: %1 von %n Foto nach „%2“ hochgeladen.</numerusform>
            <numerusform>Abgebrochen: %1 von %n Fotos nach „%2“ hochgeladen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Sent %1 of %n photo(s) to %2 in %3.</source>
        <translation>
            <numerusform>%1 von %n Foto nach „%2“ hochgeladen, Dauer %3.</numerusform>
            <numerusform>%1 von %n Fotos nach „%2“ hochgeladen, Dauer %3.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 was sent in full, but no answer came: the photo may already be in the album. Look there before you send it again.
%2</source>
        <translation>%1 wurde vollständig gesendet, aber es kam keine Antwort: Das Foto ist vielleicht schon im Album. Sehen Sie dort nach, bevor Sie es erneut senden.
%2</translation>
    </message>
    <message>
        <source>Waiting for the gallery to put the photos into the album...</source>
        <translation>Warte, bis die Galerie die Fotos in das Album legt …</translation>
    </message>
    <message>
        <source>This album has no tag field.
The tags are written into the uploaded photos as IPTC keywords instead. The gallery reads them from JPEG photos only: in other photos (PNG) they stay in the file only.</source>
        <translation>Dieses Album hat kein Feld für Schlagwörter.
Die Schlagwörter werden stattdessen als IPTC-Stichwörter in die hochgeladenen Fotos geschrieben. Die Galerie liest sie nur aus JPEG-Fotos: In anderen Fotos (PNG) bleiben sie nur in der Datei.</translation>
    </message>
    <message>
        <source>Upload stopped</source>
        <translation>Hochladen angehalten</translation>
    </message>
    <message>
        <source>The gallery already has %1: it holds the same photo as %2.</source>
        <translation>Die Galerie hat %1 schon: Sie hat dasselbe Foto als %2.</translation>
    </message>
    <message>
        <source>It is in %1.</source>
        <translation>Es liegt in %1.</translation>
    </message>
    <message>
        <source>Skip the photos the gallery already has, or add the gallery&apos;s photo to %1 as well? Its title, description and tags stay as they are.
The answer holds for the rest of this upload.</source>
        <translation>Die Fotos, die die Galerie schon hat, überspringen, oder das Foto der Galerie auch zu %1 hinzufügen? Sein Titel, seine Beschreibung und seine Schlagwörter bleiben, wie sie sind.
Die Antwort gilt für den Rest dieses Hochladens.</translation>
    </message>
    <message>
        <source>Photo already in the gallery</source>
        <translation>Foto schon in der Galerie</translation>
    </message>
    <message>
        <source>Add to this album too</source>
        <translation>Auch zu diesem Album hinzufügen</translation>
    </message>
    <message numerus="yes">
        <source>Not sent, as the gallery already has them:</source>
        <translation>
            <numerusform>Nicht gesendet, da die Galerie es schon hat:</numerusform>
            <numerusform>Nicht gesendet, da die Galerie sie schon hat:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Already in the gallery, added to %1 as well:</source>
        <translation>
            <numerusform>Schon in der Galerie, auch zu %1 hinzugefügt:</numerusform>
            <numerusform>Schon in der Galerie, auch zu %1 hinzugefügt:</numerusform>
        </translation>
    </message>
    <message>
        <source>The gallery did not confirm the end of the upload, so the photos may show in %1 only a few minutes later.
%2</source>
        <translation>Die Galerie hat das Ende des Hochladens nicht bestätigt; die Fotos erscheinen in %1 daher vielleicht erst einige Minuten später.
%2</translation>
    </message>
</context>
<context>
    <name>WaitDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
</TS>
