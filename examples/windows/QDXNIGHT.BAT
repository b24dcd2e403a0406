@echo off
setlocal
rem QDXNIGHT.BAT: writes the forum menus, for the Task Scheduler to run every night.
rem qdx's console output goes to QDX.LOG after a line with the time. A run that fails
rem adds a line with its status and ends this batch with that status, which the Task
rem Scheduler shows as the task's last result.
set QDXLOG=C:\QDX\QDX.LOG
cd /d C:\QDX
>>"%QDXLOG%" echo %DATE% %TIME%
qdx.exe QDX.CFG >>"%QDXLOG%" 2>&1
set QDXSTATUS=%ERRORLEVEL%
if not "%QDXSTATUS%"=="0" echo qdx failed with status %QDXSTATUS%.>>"%QDXLOG%"
exit /b %QDXSTATUS%
