@echo off
echo Converting %1
