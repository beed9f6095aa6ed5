Attribute VB_Name = "Module1"
' The standard module of a standard DLL. Each Public Function here is one
' that other programs can call once [Exports] of Quillmere.inf names it.
' A DLL made this way does not start the Visual Basic runtime as a program
' does: keep its functions to calculations on numbers, and try anything
' more (strings, objects, error handling) before you rely on it.
Option Explicit

' The DLL's entry point (ReplaceOpt ENTRY=DllMain), which the system calls
' when a program loads or unloads the DLL: 1 lets the load go on.
Public Function DllMain(ByVal Instance As Long, ByVal Reason As Long, ByVal Reserved As Long) As Long
    DllMain = 1
End Function

Public Function AddTwo(ByVal A As Long, ByVal B As Long) As Long
    AddTwo = A + B
End Function

Public Function TimesTwo(ByVal A As Long) As Long
    TimesTwo = 2 * A
End Function
