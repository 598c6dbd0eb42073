' The install folder's check behind the folder pages' Next and OK: the
' pages lead on only when the folder's drive exists and no file stands
' where one of its folders is to be made (the installer would end without
' a reason, or never end, at its first folder). Sets FolderRefused, and
' FolderDriveMissing or FolderBlockedBy (the file's path) for the notice.
Function CheckFolder()
  Dim files, path, drive, part, steps
  Session.Property("FolderRefused") = ""
  Session.Property("FolderDriveMissing") = ""
  Session.Property("FolderBlockedBy") = ""
  Set files = CreateObject("Scripting.FileSystemObject")
  path = Session.Property("INSTALLDIR")
  drive = files.GetDriveName(path)
  If drive <> "" And Not files.DriveExists(drive) Then
    Session.Property("FolderDriveMissing") = "1"
    Session.Property("FolderRefused") = "1"
  Else
    part = path
    steps = 0
    Do While part <> "" And steps < 300
      If files.FileExists(part) Then
        Session.Property("FolderBlockedBy") = part
        Session.Property("FolderRefused") = "1"
      End If
      part = files.GetParentFolderName(part)
      steps = steps + 1
    Loop
  End If
  CheckFolder = 1
End Function
