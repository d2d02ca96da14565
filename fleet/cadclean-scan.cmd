@echo off
rem cadclean: the scan that the scheduled task "cadclean" runs as SYSTEM, from
rem "%ProgramFiles%\cadclean", where cadclean-startup.cmd installed it beside
rem the console programs, the settings (cadclean.ini) and the keep-list
rem (keep.txt) of the policy's folder. It holds no setting of its own: the
rem console program reads cadclean.ini itself (mode, report-folder,
rem if-cad-running, ...).
rem
rem The task starts it at every start of Windows, every morning, and every 30
rem minutes after either; --once-per-start makes every start after a completed
rem scan end at once (exit code 6), until Windows starts again or the next day
rem begins. A scan held back by a running AutoCAD (exit code 5) is tried again
rem 30 minutes later. With a keep.txt beside it, files whose contents it lists
rem are left in place. After a scan that ran, the quarantine's runs older than
rem quarantine-days are dropped.
rem
rem The report goes to the settings' report-folder as COMPUTERNAME.json, or
rem waits on the PC when the folder cannot be reached; the log and the report
rem of the last scan that ran are logs\last-scan.log and logs\last-scan.json
rem beside this script, and every start adds its lines (the program's warnings
rem and its exit code) to logs\scan.log.
rem
rem Its exit code is the scan's (cadclean-cli /? lists them), which Task
rem Scheduler shows as the task's last result: 0, 1, 2, 3 and 74 as for any
rem scan; 5 skipped, AutoCAD running; 6 not due (or mode = off); 64 a
rem settings file that cannot be read (nothing scanned), or a keep-list that
rem cannot be read (the scan only reported); and 66 when there is no
rem cadclean.ini beside this script.
setlocal EnableExtensions
set "HERE=%~dp0"
set "LOGS=%~dp0logs"
rem On 64-bit Windows a 32-bit program sees C:\Windows\SysWOW64 in place of
rem System32: there the 64-bit program runs, whichever cmd.exe reads this.
set "PROGRAM=%~dp0cadclean-cli.exe"
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "PROGRAM=%~dp0x64\cadclean-cli.exe"
if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" set "PROGRAM=%~dp0x64\cadclean-cli.exe"
if not exist "%LOGS%\" mkdir "%LOGS%"
if exist "%LOGS%\scan.log" for %%f in ("%LOGS%\scan.log") do if %%~zf gtr 1048576 move /y "%LOGS%\scan.log" "%LOGS%\scan.log.old" >nul

if not exist "%HERE%cadclean.ini" (
    >>"%LOGS%\scan.log" echo %DATE% %TIME% no cadclean.ini beside cadclean-scan.cmd: nothing scanned, exit code 66
    exit /b 66
)
rem No keep-list is no reason to leave the PC uncleaned.
set "KEEP="
if exist "%HERE%keep.txt" set KEEP=--keep "%HERE%keep.txt"

echo cadclean-scan: "%PROGRAM%" scan --settings "%HERE%cadclean.ini" --once-per-start %KEEP%
"%PROGRAM%" scan --settings "%HERE%cadclean.ini" --once-per-start %KEEP% --log "%LOGS%\last-scan.log" --json "%LOGS%\last-scan.json" 2>>"%LOGS%\scan.log"
set "RESULT=%ERRORLEVEL%"
>>"%LOGS%\scan.log" echo %DATE% %TIME% scan: exit code %RESULT%
if "%RESULT%"=="6" exit /b 6
if "%RESULT%"=="5" exit /b 5
if "%RESULT%"=="64" exit /b 64

set "DAYS="
"%PROGRAM%" scan --settings "%HERE%cadclean.ini" --print-setting quarantine-days >"%LOGS%\quarantine-days.txt" 2>nul
set /p DAYS=<"%LOGS%\quarantine-days.txt"
if defined DAYS "%PROGRAM%" purge --older-than %DAYS% >>"%LOGS%\scan.log" 2>&1
exit /b %RESULT%
