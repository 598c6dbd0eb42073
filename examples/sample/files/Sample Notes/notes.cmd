@echo off
echo Sample Notes 1.0
pause
