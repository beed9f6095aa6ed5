Attribute VB_Name = "Caller"
' In another Visual Basic program: the DLL's functions, declared by the
' names that [Exports] gives them. Project1.dll must lie beside that
' program, in the system's folders or in a folder on the PATH (or give its
' full path behind Lib).
Option Explicit

Public Declare Function AddTwo Lib "Project1.dll" (ByVal A As Long, ByVal B As Long) As Long
Public Declare Function TimesTwo Lib "Project1.dll" (ByVal A As Long) As Long

Public Sub ShowResults()
    MsgBox "AddTwo(40, 2) = " & AddTwo(40, 2) & ", TimesTwo(21) = " & TimesTwo(21)
End Sub
