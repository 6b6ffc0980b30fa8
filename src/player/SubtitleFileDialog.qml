import QtQuick
import QtQuick.Dialogs

// The player's "Load subtitle file" dialog.
FileDialog {
    objectName: "subtitleFileDialog"
    signal chosen(url file)
    title: "Load subtitle file"
    nameFilters: ["Subtitle files (*.srt *.ass *.ssa *.vtt *.sub)", "All files (*)"]
    onAccepted: chosen(selectedFile)
}
