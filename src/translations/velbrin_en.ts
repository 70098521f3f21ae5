<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AlbumDocument</name>
    <message numerus="yes">
        <source>%n photo(s) of the list have not been sent yet. Close anyway?</source>
        <translation>
            <numerusform>%n photo of the list has not been sent yet. Close anyway?</numerusform>
            <numerusform>%n photos of the list have not been sent yet. Close anyway?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LoadProgressView</name>
    <message numerus="yes">
        <source>Loaded %n photo(s)</source>
        <translation>
            <numerusform>Loaded %n photo</numerusform>
            <numerusform>Loaded %n photos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PhotoPropEditor</name>
    <message numerus="yes">
        <source>%n photo(s) selected</source>
        <translation>
            <numerusform>%n photo selected</numerusform>
            <numerusform>%n photos selected</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>UploadRunView</name>
    <message numerus="yes">
        <source>All %n photo(s) were sent already. Send them again?</source>
        <translation>
            <numerusform>The photo was sent already. Send it again?</numerusform>
            <numerusform>All %n photos were sent already. Send them again?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Send only the %n photo(s) not sent yet, or all %1 again?</source>
        <translation>
            <numerusform>Send only the %n photo not sent yet, or all %1 again?</numerusform>
            <numerusform>Send only the %n photos not sent yet, or all %1 again?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Cancelled: %1 of %n photo(s) sent to %2.</source>
        <translation>
            <numerusform>Cancelled: %1 of %n photo sent to %2.</numerusform>
            <numerusform>Cancelled: %1 of %n photos sent to %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Sent %1 of %n photo(s) to %2 in %3.</source>
        <translation>
            <numerusform>Sent %1 of %n photo to %2 in %3.</numerusform>
            <numerusform>Sent %1 of %n photos to %2 in %3.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>These photos were not sent:</source>
        <translation>
            <numerusform>This photo was not sent:</numerusform>
            <numerusform>These photos were not sent:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Not sent, as the gallery already has them:</source>
        <translation>
            <numerusform>Not sent, as the gallery already has it:</numerusform>
            <numerusform>Not sent, as the gallery already has them:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Already in the gallery, added to %1 as well:</source>
        <translation>
            <numerusform>Already in the gallery, added to %1 as well:</numerusform>
            <numerusform>Already in the gallery, added to %1 as well:</numerusform>
        </translation>
    </message>
</context>
</TS>
