@echo off
rem cadclean: the Group Policy computer start-up script. It runs as SYSTEM.
rem
rem It scans nothing itself: Group Policy gives all start-up scripts together
rem 600 seconds (MaxGPOScriptWait), and the network is often not up yet when
rem they run. It copies the console programs, cadclean-scan.cmd and keep.txt
rem from CADCLEAN_SHARE to "%ProgramFiles%\cadclean", a folder that only
rem administrators may change, and registers the scheduled task "cadclean"
rem (cadclean-task.xml), which runs cadclean-scan.cmd from there as SYSTEM ten
rem minutes after every start, with no time limit but its own.
rem
rem CADCLEAN_SHARE is the share that holds the release's IT folder: set it
rem below, or in the environment. To end the scans, take this script out of
rem Group Policy and run "schtasks /delete /tn cadclean /f" on each PC.
rem
rem Exit code: 0, the task is registered; 66, CADCLEAN_SHARE could not be read;
rem 74, a file could not be copied. Either way a copy made at an earlier start
rem stays in place and its task still runs.
setlocal
if not defined CADCLEAN_SHARE set "CADCLEAN_SHARE=\\fileserver\it$\cadclean"
set "INSTALLED=%ProgramFiles%\cadclean"

if not exist "%CADCLEAN_SHARE%\cadclean-scan.cmd" exit /b 66
if not exist "%INSTALLED%\x64\" mkdir "%INSTALLED%\x64"
rem "if errorlevel", not "||": Wine's cmd.exe takes a copy that worked for one that failed there.
for %%f in (cadclean-scan.cmd cadclean-cli.exe x64\cadclean-cli.exe) do (
    copy /y "%CADCLEAN_SHARE%\%%f" "%INSTALLED%\%%f" >nul
    if errorlevel 1 exit /b 74
)
rem A keep-list taken off the share is taken off the PCs too.
if exist "%CADCLEAN_SHARE%\keep.txt" (
    copy /y "%CADCLEAN_SHARE%\keep.txt" "%INSTALLED%\keep.txt" >nul
    if errorlevel 1 exit /b 74
) else (
    if exist "%INSTALLED%\keep.txt" del "%INSTALLED%\keep.txt"
)
schtasks /create /tn cadclean /xml "%CADCLEAN_SHARE%\cadclean-task.xml" /f >nul
exit /b %errorlevel%
