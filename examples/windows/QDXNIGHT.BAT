@echo off
setlocal
rem QDXNIGHT.BAT: writes the forum menus, for the Task Scheduler to run every night.
rem What qdxtool check finds and qdx's console output go to QDX.LOG after a line
rem with the time. A run of qdx that fails adds a line with its status and ends this
rem batch with that status, which the Task Scheduler shows as the task's last result.
rem A night whose menus were written but whose check found something (a blank after a
rem path, a door file of another size) adds a line saying so and ends with the check's
rem status, 1, so that the last result shows it too; a clean night ends with 0.
rem It runs in its own folder, wherever the zip was unpacked, and keeps QDX.LOG there.
cd /d "%~dp0"
set "QDXLOG=%~dp0QDX.LOG"
>>"%QDXLOG%" echo %DATE% %TIME%
qdxtool.exe check QDX.CFG >>"%QDXLOG%" 2>&1
set CHECKSTATUS=%ERRORLEVEL%
qdx.exe QDX.CFG >>"%QDXLOG%" 2>&1
set QDXSTATUS=%ERRORLEVEL%
if not "%QDXSTATUS%"=="0" echo qdx failed with status %QDXSTATUS%.>>"%QDXLOG%"
if not "%QDXSTATUS%"=="0" exit /b %QDXSTATUS%
if not "%CHECKSTATUS%"=="0" echo qdx wrote the menus, and qdxtool check found what is above, status %CHECKSTATUS%.>>"%QDXLOG%"
exit /b %CHECKSTATUS%
