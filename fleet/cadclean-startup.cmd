@echo off
rem cadclean: the Group Policy computer start-up script. It runs as SYSTEM.
rem
rem   cadclean-startup.cmd \\fileserver\it$\cadclean
rem
rem Group Policy runs it from the policy's own folder, which only domain
rem administrators may change; its one parameter (the policy's "Script
rem Parameters") is the IT share that holds the release's IT folder. Beside it,
rem in the policy's folder:
rem   cadclean.ini     the settings of every PC (mode, report-folder, ...)
rem   cadclean.sha256  the SHA-256 of each file released on the share
rem   keep.txt         the office's keep-list, if it has one
rem It holds no setting of its own, and is ASCII, so that every cmd.exe reads it
rem alike.
rem
rem It scans nothing itself: Group Policy gives all start-up scripts together
rem 600 seconds, and the network is often not up yet. It copies each of
rem cadclean-cli.exe, x64\cadclean-cli.exe, cadclean-scan.cmd and
rem cadclean-task.xml from the share, and puts a copy in
rem "%ProgramFiles%\cadclean" (which only administrators may change) only when
rem its SHA-256, as certutil prints it for the copy, is the one cadclean.sha256
rem gives; a file that does not match is not installed, and the PC keeps what
rem it had. Then the console program checks cadclean.ini: one it can read is
rem installed, else the PC keeps the settings it had. keep.txt is installed;
rem a policy folder that shows none leaves the PC's as it is (an empty keep.txt
rem empties it). Last, the scheduled task
rem "cadclean" is registered from cadclean-task.xml, when its definition
rem changed since it was registered or the task is gone.
rem   mode = off    the task is deleted: nothing is scanned until mode changes.
rem   remove = yes  the task, the scripts, the settings and the other program
rem                 go at once; the console program for this PC stays for
rem                 restore, the quarantine's runs older than quarantine-days
rem                 are dropped at each start, and once the quarantine is
rem                 empty the program and %ProgramData%\cadclean go too.
rem What it did goes to %ProgramFiles%\cadclean\logs\startup.log, a line each.
rem
rem Exit code, the highest that applies (the rest of the work still done):
rem   0   everything as the policy's folder says
rem   64  no share given (Script Parameters): nothing done
rem   65  cadclean.ini cannot be read: the PC keeps the settings it had
rem   66  the share, a file on it, or the policy's folder cannot be read:
rem       the PC keeps what it had of it
rem   67  a file on the share does not match its SHA-256 in cadclean.sha256,
rem       or has none there: it is not installed, the PC keeps its own
rem   73  the task could not be registered
rem   74  a file could not be copied or put in place
setlocal EnableExtensions
set "POLICY=%~dp0"
set "SHARE=%~1"
set "INSTALLED=%ProgramFiles%\cadclean"
set "STAGE=%ProgramFiles%\cadclean\incoming"
set "LOGS=%ProgramFiles%\cadclean\logs"
set "CERTUTIL=%SystemRoot%\System32\certutil.exe"
set "RESULT=0"
rem On 64-bit Windows a 32-bit program sees C:\Windows\SysWOW64 in place of
rem System32: there the 64-bit program runs, whichever cmd.exe reads this.
set "PROGRAM=cadclean-cli.exe"
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "PROGRAM=x64\cadclean-cli.exe"
if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" set "PROGRAM=x64\cadclean-cli.exe"

if not exist "%LOGS%\" mkdir "%LOGS%"
call :rotate_log
call :log "start: share %SHARE%, policy folder %POLICY%"
if "%SHARE%"=="" goto no_share
if "%SHARE:~-1%"=="\" set "SHARE=%SHARE:~0,-1%"
if exist "%STAGE%" rd /s /q "%STAGE%"
mkdir "%STAGE%\x64"

call :stage_released_files
call :choose_reader
if not defined READER goto no_program
call :read_settings
if not defined SETTINGS goto finish
call :setting remove
set "REMOVE=%VALUE%"
call :setting mode
set "MODE=%VALUE%"
call :setting quarantine-days
set "QUARANTINE_DAYS=%VALUE%"
if /i "%REMOVE%"=="yes" goto remove

for %%f in (cadclean-cli.exe x64\cadclean-cli.exe cadclean-scan.cmd cadclean-task.xml) do call :install "%%f"
if defined SETTINGS_STAGED call :install cadclean.ini
call :install_keep_list
if /i "%MODE%"=="off" (call :delete_task) else (call :register_task)
goto finish

:no_share
call :log "no share given: set the policy's Script Parameters to the IT share; nothing done"
exit /b 64

:no_program
call :log "no console program on this PC matches cadclean.sha256: nothing more can be done"
goto finish

:finish
if exist "%STAGE%" rd /s /q "%STAGE%"
call :log "end: exit code %RESULT%"
exit /b %RESULT%

rem ---- copying and checking ------------------------------------------------

rem Copies each released file from the share into the staging folder and keeps
rem the copy only when certutil's SHA-256 of it is the one cadclean.sha256 gives.
:stage_released_files
if not exist "%POLICY%cadclean.sha256" (
    call :log "no cadclean.sha256 in the policy folder: nothing is installed from the share"
    call :problem 66
    goto :eof
)
rem "\*": Wine finds no drive root by its name alone.
if not exist "%SHARE%\*" (
    call :log "cannot read the share %SHARE%: nothing is installed from it"
    call :problem 66
    goto :eof
)
for %%f in (cadclean-cli.exe x64\cadclean-cli.exe cadclean-scan.cmd cadclean-task.xml) do call :stage "%%f"
goto :eof

:stage
set "NAME=%~1"
if not exist "%SHARE%\%NAME%" (
    call :log "%NAME%: not on the share; this PC keeps its own"
    call :problem 66
    goto :eof
)
copy /y "%SHARE%\%NAME%" "%STAGE%\%NAME%" >nul 2>&1
if errorlevel 1 goto stage_not_copied
if not exist "%STAGE%\%NAME%" goto stage_not_copied
call :released_hash "%NAME%"
call :hash_of "%STAGE%\%NAME%"
if not defined RELEASED (
    call :log "%NAME%: cadclean.sha256 gives no SHA-256 for it: not installed, this PC keeps its own"
    del /f /q "%STAGE%\%NAME%"
    call :problem 67
    goto :eof
)
if /i not "%HASH%"=="%RELEASED%" (
    call :log "%NAME%: its SHA-256 is [%HASH%], not %RELEASED% as cadclean.sha256 says: not installed, this PC keeps its own"
    del /f /q "%STAGE%\%NAME%"
    call :problem 67
    goto :eof
)
goto :eof
:stage_not_copied
call :log "%NAME%: could not be copied from the share; this PC keeps its own"
call :problem 74
goto :eof

rem RELEASED: the SHA-256 cadclean.sha256 gives the file NAME (sha256sum's
rem lines: the value, blanks, the name, "*" before it for binary; / or \ in
rem the name), or nothing. A value that is not 64 hexadecimal digits is none.
:released_hash
set "RELEASED="
set "WANTED=%~1"
for /f "usebackq eol=# tokens=1,*" %%a in ("%POLICY%cadclean.sha256") do call :released_line "%%a" "%%b"
goto :eof

:released_line
set "LISTED=%~2"
if not defined LISTED goto :eof
if "%LISTED:~0,1%"=="*" set "LISTED=%LISTED:~1%"
if "%LISTED:~0,2%"==".\" set "LISTED=%LISTED:~2%"
if "%LISTED:~0,2%"=="./" set "LISTED=%LISTED:~2%"
set "LISTED=%LISTED:/=\%"
if /i not "%LISTED%"=="%WANTED%" goto :eof
call :is_sha256 "%~1"
if "%IS_SHA256%"=="1" set "RELEASED=%~1"
goto :eof

rem HASH: the SHA-256 certutil prints for the file: the line that, its blanks
rem taken out, is 64 hexadecimal digits (Windows 7 parts them with blanks).
rem Never certutil's exit code: a certutil that prints nothing gives no HASH,
rem which matches nothing.
:hash_of
set "HASH="
if exist "%STAGE%\certutil.txt" del /f /q "%STAGE%\certutil.txt"
"%CERTUTIL%" -hashfile "%~1" SHA256 >"%STAGE%\certutil.txt" 2>nul
for /f "usebackq delims=" %%l in ("%STAGE%\certutil.txt") do call :hash_line "%%l"
goto :eof

:hash_line
set "LINE=%~1"
set "LINE=%LINE: =%"
call :is_sha256 "%LINE%"
if "%IS_SHA256%"=="1" set "HASH=%LINE%"
goto :eof

:is_sha256
set "IS_SHA256=0"
set "REST=%~1"
if not defined REST goto :eof
if "%REST:~63,1%"=="" goto :eof
if not "%REST:~64%"=="" goto :eof
for %%h in (0 1 2 3 4 5 6 7 8 9 a b c d e f) do call set "REST=%%REST:%%h=%%"
if not defined REST set "IS_SHA256=1"
goto :eof

rem ---- the settings ----------------------------------------------------------

rem READER: the console program for this PC that reads the settings: the one
rem just copied and checked, else the one installed.
:choose_reader
set "READER="
if exist "%INSTALLED%\%PROGRAM%" set "READER=%INSTALLED%\%PROGRAM%"
if exist "%STAGE%\%PROGRAM%" set "READER=%STAGE%\%PROGRAM%"
goto :eof

rem SETTINGS: the policy's cadclean.ini, copied and read by the program; when
rem it cannot be read, the one installed at an earlier start.
:read_settings
set "SETTINGS="
set "SETTINGS_STAGED="
copy /y "%POLICY%cadclean.ini" "%STAGE%\cadclean.ini" >nul 2>&1
if not exist "%STAGE%\cadclean.ini" (
    call :log "cannot read cadclean.ini in the policy folder"
    call :problem 66
    goto installed_settings
)
"%READER%" scan --settings "%STAGE%\cadclean.ini" --print-setting mode >nul 2>"%STAGE%\settings.txt"
if errorlevel 1 (
    call :log_file "%STAGE%\settings.txt"
    call :log "cadclean.ini in the policy folder cannot be read: this PC keeps the settings it had"
    call :problem 65
    goto installed_settings
)
set "SETTINGS=%STAGE%\cadclean.ini"
set "SETTINGS_STAGED=1"
goto :eof
:installed_settings
if exist "%INSTALLED%\cadclean.ini" set "SETTINGS=%INSTALLED%\cadclean.ini"
if not defined SETTINGS call :log "no settings on this PC either: nothing more is done"
goto :eof

rem VALUE: what the settings give KEY, as the program reads them.
:setting
set "VALUE="
"%READER%" scan --settings "%SETTINGS%" --print-setting %1 >"%STAGE%\value.txt" 2>nul
set /p VALUE=<"%STAGE%\value.txt"
goto :eof

rem ---- putting in place ------------------------------------------------------

rem A checked copy takes the installed file's place, unless it is the same.
:install
set "NAME=%~1"
if not exist "%STAGE%\%NAME%" goto :eof
call :hash_of "%STAGE%\%NAME%"
set "NEW=%HASH%"
set "HASH="
if exist "%INSTALLED%\%NAME%" call :hash_of "%INSTALLED%\%NAME%"
if defined NEW if /i "%NEW%"=="%HASH%" goto :eof
if not exist "%INSTALLED%\x64\" mkdir "%INSTALLED%\x64"
move /y "%STAGE%\%NAME%" "%INSTALLED%\%NAME%" >nul 2>&1
rem Wine's move says it worked when it did not: the copy left behind tells.
if exist "%STAGE%\%NAME%" (
    call :log "%NAME%: could not be put in place (in use?); this PC keeps its own"
    call :problem 74
    goto :eof
)
call :log "installed %NAME%"
goto :eof

rem A policy folder that shows no keep.txt (one taken out by mistake, or not
rem replicated yet) leaves the PC's keep-list as it is: dropping it would have
rem the next scan take the office's own files. An empty keep.txt empties it.
:install_keep_list
if not exist "%POLICY%keep.txt" (
    if exist "%INSTALLED%\keep.txt" call :log "no keep.txt in the policy folder: this PC keeps its own (an empty keep.txt there empties it)"
    goto :eof
)
copy /y "%POLICY%keep.txt" "%STAGE%\keep.txt" >nul 2>&1
if errorlevel 1 (
    call :log "cannot read keep.txt in the policy folder: this PC keeps its own"
    call :problem 66
    goto :eof
)
call :install keep.txt
goto :eof

rem ---- the task --------------------------------------------------------------

rem Registered again only when the definition changed since the copy kept of
rem the one registered, or the task is gone.
:register_task
set "XML=%INSTALLED%\cadclean-task.xml"
set "REGISTERED=%INSTALLED%\cadclean-task.registered.xml"
if not exist "%XML%" (
    call :log "no cadclean-task.xml on this PC: the task is not registered"
    call :problem 73
    goto :eof
)
call :hash_of "%XML%"
set "NEW=%HASH%"
set "HASH="
if exist "%REGISTERED%" call :hash_of "%REGISTERED%"
if not defined NEW goto register
if /i not "%NEW%"=="%HASH%" goto register
schtasks /query /tn cadclean >nul 2>&1
if errorlevel 1 goto register
call :log "the task cadclean is registered as cadclean-task.xml says"
goto :eof
:register
rem Its errors go to a file of their own in the logs folder, copied into the
rem log when it fails: a Task Scheduler that schtasks starts can inherit the
rem handle and keep the file open (Wine's does), and whatever it writes later
rem must land neither in the log, over the lines after this one, nor in the
rem staging folder, which could then not be removed.
schtasks /create /tn cadclean /xml "%XML%" /f >nul 2>"%LOGS%\schtasks.txt"
if errorlevel 1 (
    call :log_file "%LOGS%\schtasks.txt"
    call :log "could not register the task cadclean"
    call :problem 73
    goto :eof
)
copy /y "%XML%" "%REGISTERED%" >nul
call :log "registered the task cadclean from cadclean-task.xml"
goto :eof

:delete_task
schtasks /delete /tn cadclean /f >nul 2>&1
if errorlevel 1 (call :log "mode = off: no task cadclean to delete") else (call :log "mode = off: deleted the task cadclean")
if exist "%INSTALLED%\cadclean-task.registered.xml" del /f /q "%INSTALLED%\cadclean-task.registered.xml"
goto :eof

rem ---- remove = yes ----------------------------------------------------------

:remove
call :log "remove = yes: taking cadclean off this PC"
schtasks /delete /tn cadclean /f >nul 2>&1
if not errorlevel 1 call :log "deleted the task cadclean"
for %%f in (cadclean-scan.cmd cadclean-task.xml cadclean-task.registered.xml cadclean.ini keep.txt) do (
    if exist "%INSTALLED%\%%f" del /f /q "%INSTALLED%\%%f"
)
if /i "%PROGRAM%"=="x64\cadclean-cli.exe" (
    if exist "%INSTALLED%\cadclean-cli.exe" del /f /q "%INSTALLED%\cadclean-cli.exe"
) else (
    if exist "%INSTALLED%\x64" rd /s /q "%INSTALLED%\x64"
)
if exist "%INSTALLED%\%PROGRAM%" "%INSTALLED%\%PROGRAM%" purge --older-than %QUARANTINE_DAYS% >>"%LOGS%\startup.log" 2>&1
rem rd without /s takes only an empty folder: whatever a restore may still
rem need, or what cannot be listed, stays.
if exist "%ProgramData%\cadclean\quarantine\" rd "%ProgramData%\cadclean\quarantine" 2>nul
if not exist "%ProgramData%\cadclean\quarantine\" goto remove_all
set "RUNS=0"
dir /b /ad "%ProgramData%\cadclean\quarantine" >"%STAGE%\runs.txt" 2>nul
for /f "usebackq delims=" %%r in ("%STAGE%\runs.txt") do set /a RUNS+=1
call :log "the quarantine holds %RUNS% runs: %PROGRAM% stays for restore until they are older than %QUARANTINE_DAYS% days"
goto finish
:remove_all
call :log "the quarantine is empty: removing %INSTALLED% and %ProgramData%\cadclean"
if exist "%STAGE%" rd /s /q "%STAGE%"
if exist "%ProgramData%\cadclean" rd /s /q "%ProgramData%\cadclean"
cd /d "%SystemRoot%"
rd /s /q "%INSTALLED%"
exit /b %RESULT%

rem ---- the log and the exit code ---------------------------------------------

:log
>>"%LOGS%\startup.log" echo %DATE% %TIME% %~1
goto :eof

:log_file
if exist "%~1" type "%~1" >>"%LOGS%\startup.log"
goto :eof

rem Keeps the log to about a megabyte, and the one before.
:rotate_log
if not exist "%LOGS%\startup.log" goto :eof
for %%f in ("%LOGS%\startup.log") do if %%~zf gtr 1048576 move /y "%LOGS%\startup.log" "%LOGS%\startup.log.old" >nul
goto :eof

:problem
if %1 gtr %RESULT% set "RESULT=%1"
goto :eof
