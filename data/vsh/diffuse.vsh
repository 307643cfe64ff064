; Diffuse: Lambert lighting from the light direction over a dim ambient.
; In:  v0 position, v3 normal, v7 texture coordinates (model space)
; c0-c3 world-view-projection, c12 (0, 0.5, 1, 2), c13 light direction (model space),
; c15 material diffuse, c17 light strength 0.8
vs.1.1
m4x4 oPos, v0, c0
mov oT0, v7

; unit normal
dp3 r0.w, v3, v3
rsq r0.w, r0.w
mul r0.xyz, v3, r0.w

; n.l, nothing from behind
dp3 r1.x, r0, c13
max r1.x, r1.x, c12.x

; ambient 0.2, so a lit face reaches 0.8 + 0.2 = 1
mov r2, c17
mul r2, r2, c12.y
mul r2, r2, c12.y
mad r3, r1.x, c17, r2

mul oD0.xyz, r3, c15
mov oD0.w, c15.w
